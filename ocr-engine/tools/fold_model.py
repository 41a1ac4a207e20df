"""Writes a model in which the per-layer scalar affine steps and the hard-swish
activations take fewer passes over the activations, with the same arithmetic.

usage: fold_model.py MODEL_IN MODEL_OUT

The networks scale and shift the output of nearly every convolution by a learnt
scalar pair, then apply hard-swish written out as x * clip(x + 3, 0, 6) / 6, then
scale and shift again before the next convolution: eight passes over every
activation. Here
  - a convolution followed only by a scalar multiply and a scalar add takes both
    into its weights and bias;
  - x * clip(x + 3, 0, 6) / 6 becomes x * HardSigmoid(x) (alpha 1/6, beta 1/2);
  - a scalar multiply and add feeding only convolutions go into those
    convolutions: the multiply into the weights, the add into the bias when the
    convolution has no padding, else as one add of d / c before it (zero padding
    is then unchanged).
What matches none of these stays as it is. The result differs from the input
only by float rounding.
"""
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper


class Graph:
    def __init__(self, model):
        self.model = model
        self.g = model.graph
        self.consts = {}
        kept = []
        # Constant nodes become initializers so that every constant is looked up one way.
        for n in self.g.node:
            if n.op_type == "Constant" and len(n.attribute) == 1 and n.attribute[0].name == "value":
                t = numpy_helper.to_array(n.attribute[0].t)
                self.g.initializer.append(numpy_helper.from_array(t, n.output[0]))
            else:
                kept.append(n)
        del self.g.node[:]
        self.g.node.extend(kept)
        for i in self.g.initializer:
            self.consts[i.name] = numpy_helper.to_array(i)
        self.outputs = {o.name for o in self.g.output}
        # Nodes are told apart by name (the protobuf wrappers have no stable identity).
        seen = set()
        for k, n in enumerate(self.g.node):
            if not n.name or n.name in seen:
                n.name = f"node_{k}_{n.op_type}"
            seen.add(n.name)
        self.removed = set()

    def consumers(self, name):
        return [n for n in self.g.node if n.name not in self.removed and name in n.input]

    def producer(self, name):
        for n in self.g.node:
            if n.name not in self.removed and name in n.output:
                return n
        return None

    def only_consumer(self, name):
        if name in self.outputs:
            return None
        c = self.consumers(name)
        return c[0] if len(c) == 1 else None

    def scalar(self, name):
        a = self.consts.get(name)
        if a is None or a.size != 1 or a.dtype != np.float32:
            return None
        return float(a.reshape(-1)[0])

    def scalar_operand(self, node):
        """(scalar, other input) of a binary node with one scalar constant input."""
        if len(node.input) != 2:
            return None, None
        a, b = node.input
        if self.scalar(a) is not None and b not in self.consts:
            return self.scalar(a), b
        if self.scalar(b) is not None and a not in self.consts:
            return self.scalar(b), a
        return None, None

    def set_const(self, name, array):
        self.consts[name] = array
        for i, t in enumerate(self.g.initializer):
            if t.name == name:
                self.g.initializer[i].CopyFrom(numpy_helper.from_array(array, name))
                return
        self.g.initializer.append(numpy_helper.from_array(array, name))

    def fresh(self, base):
        k = 0
        names = {i.name for i in self.g.initializer} | {o for n in self.g.node for o in n.output}
        while f"{base}_{k}" in names:
            k += 1
        return f"{base}_{k}"

    def own_weights(self, conv):
        """The convolution's weight and bias names, copied when another node shares them."""
        names = []
        for slot in (1, 2):
            if slot < len(conv.input) and conv.input[slot]:
                name = conv.input[slot]
                if len([n for n in self.g.node if n.name not in self.removed and name in n.input]) > 1:
                    copy = self.fresh(name)
                    self.set_const(copy, self.consts[name].copy())
                    conv.input[slot] = copy
                    name = copy
                names.append(name)
            else:
                out = self.consts[conv.input[1]].shape[0]
                name = self.fresh(conv.name + "_bias")
                self.set_const(name, np.zeros(out, np.float32))
                while len(conv.input) < 3:
                    conv.input.append("")
                conv.input[2] = name
                names.append(name)
        return names

    def rename_input(self, old, new):
        for n in self.g.node:
            if n.name in self.removed:
                continue
            for i, name in enumerate(n.input):
                if name == old:
                    n.input[i] = new

    def remove(self, *nodes):
        for n in nodes:
            self.removed.add(n.name)

    def finish(self):
        kept = [n for n in self.g.node if n.name not in self.removed]
        del self.g.node[:]
        self.g.node.extend(kept)
        used = {i for n in self.g.node for i in n.input} | self.outputs
        inits = [t for t in self.g.initializer if t.name in used]
        del self.g.initializer[:]
        self.g.initializer.extend(inits)


def is_plain_conv(g, n):
    return (n.op_type == "Conv" and len(n.input) >= 2 and n.input[1] in g.consts and
            (len(n.input) < 3 or not n.input[2] or n.input[2] in g.consts))


def fold_affine_into_conv_output(g):
    count = 0
    for conv in list(g.g.node):
        if conv.name in g.removed or not is_plain_conv(g, conv):
            continue
        mul = g.only_consumer(conv.output[0])
        if mul is None or mul.op_type != "Mul":
            continue
        a, _ = g.scalar_operand(mul)
        if a is None:
            continue
        add = g.only_consumer(mul.output[0])
        b = None
        if add is not None and add.op_type == "Add":
            b, _ = g.scalar_operand(add)
        w_name, b_name = g.own_weights(conv)
        g.set_const(w_name, (g.consts[w_name] * np.float32(a)).astype(np.float32))
        bias = g.consts[b_name] * np.float32(a)
        last = mul
        if b is not None:
            bias = bias + np.float32(b)
            last = add
        g.set_const(b_name, bias.astype(np.float32))
        out = last.output[0]
        g.remove(mul)
        if last is add:
            g.remove(add)
        conv.output[0] = out
        count += 1
    return count


def clip_bounds(g, clip):
    lo = hi = None
    for a in clip.attribute:
        if a.name == "min":
            lo = a.f
        elif a.name == "max":
            hi = a.f
    if len(clip.input) >= 2 and clip.input[1]:
        lo = g.scalar(clip.input[1])
    if len(clip.input) >= 3 and clip.input[2]:
        hi = g.scalar(clip.input[2])
    return lo, hi


def hard_swish_to_hard_sigmoid(g):
    count = 0
    for add in list(g.g.node):
        if add.name in g.removed or add.op_type != "Add":
            continue
        three, x = g.scalar_operand(add)
        if three != 3.0:
            continue
        clip = g.only_consumer(add.output[0])
        if clip is None or clip.op_type != "Clip" or clip_bounds(g, clip) != (0.0, 6.0):
            continue
        mul = g.only_consumer(clip.output[0])
        if mul is None or mul.op_type != "Mul" or sorted(mul.input) != sorted([x, clip.output[0]]):
            continue
        div = g.only_consumer(mul.output[0])
        if div is None or div.op_type != "Div" or div.input[0] != mul.output[0] or g.scalar(div.input[1]) != 6.0:
            continue
        gate = g.fresh(add.output[0] + "_gate")
        hs = helper.make_node("HardSigmoid", [x], [gate], name=gate, alpha=1.0 / 6.0, beta=0.5)
        prod = helper.make_node("Mul", [x, gate], [div.output[0]], name=gate + "_mul")
        at = [n.name for n in g.g.node].index(add.name)
        g.remove(add, clip, mul, div)
        g.g.node.insert(at, prod)
        g.g.node.insert(at, hs)
        count += 1
    return count


def fold_affine_into_next_convs(g):
    count = 0
    for mul in list(g.g.node):
        if mul.name in g.removed or mul.op_type != "Mul":
            continue
        c, x = g.scalar_operand(mul)
        if c is None or c == 0.0:
            continue
        add = g.only_consumer(mul.output[0])
        d = 0.0
        tail = mul
        if add is not None and add.op_type == "Add":
            d_value, _ = g.scalar_operand(add)
            if d_value is not None:
                d = d_value
                tail = add
        if tail.output[0] in g.outputs:
            continue
        convs = g.consumers(tail.output[0])
        if not convs or any(not is_plain_conv(g, n) or n.input[0] != tail.output[0] for n in convs):
            continue
        padded = []
        for conv in convs:
            pads = [a.ints for a in conv.attribute if a.name == "pads"]
            auto = [a.s for a in conv.attribute if a.name == "auto_pad"]
            has_pad = (pads and any(pads[0])) or (auto and auto[0] not in (b"", b"NOTSET", b"VALID"))
            w_name, b_name = g.own_weights(conv)
            w = g.consts[w_name]
            if d != 0.0 and not has_pad:
                g.set_const(b_name, (g.consts[b_name] + np.float32(d) * w.sum(axis=(1, 2, 3))).astype(np.float32))
            elif d != 0.0:
                padded.append(conv)
            g.set_const(w_name, (w * np.float32(c)).astype(np.float32))
        g.remove(mul)
        if tail is add:
            g.remove(add)
        if padded:
            # conv(c * h + d) with zero padding is conv scaled by c of (h + d / c).
            shift = g.fresh(mul.output[0] + "_shift")
            g.set_const(shift, np.array([d / c], np.float32))
            shifted = g.fresh(mul.output[0] + "_shifted")
            node = helper.make_node("Add", [x, shift], [shifted], name=shifted)
            g.g.node.insert([n.name for n in g.g.node].index(mul.name), node)
        padded_names = {n.name for n in padded}
        for conv in convs:
            conv.input[0] = shifted if conv.name in padded_names else x
        count += 1
    return count


def main():
    model_in, model_out = sys.argv[1:3]
    model = onnx.load(model_in)
    g = Graph(model)
    a = fold_affine_into_conv_output(g)
    g.finish()
    h = hard_swish_to_hard_sigmoid(g)
    g.finish()
    n = fold_affine_into_next_convs(g)
    g.finish()
    onnx.checker.check_model(model)
    onnx.save(model, model_out)
    print(f"{model_in}: {a} affine steps into their convolutions, {h} hard-swish, {n} affine steps into the next")


if __name__ == "__main__":
    main()
