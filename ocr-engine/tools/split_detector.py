"""Cuts the (folded) text-detection model into five parts that together compute
exactly what the whole model computes, so that the large high-resolution parts
can run in horizontal bands.

usage: split_detector.py MODEL_IN OUT_PREFIX

The detector pools over whole feature maps in its squeeze-and-excitation blocks,
so it cannot run in bands as a whole. Its layers at full, 1/2 and 1/4 resolution
hold most of its working memory, and only two of the pools look at a
1/4-resolution map. The parts, in the order they run:

  OUT_PREFIX_0.onnx  banded: image -> 1/8 stage output and the 1/4 lateral map
  OUT_PREFIX_1.onnx  whole:  -> the 1/8 .. 1/32 maps of the neck and the pooled
                     scale of the 1/4 lateral map
  OUT_PREFIX_2.onnx  banded: -> the neck's 1/4 map before its last pooled scale
  OUT_PREFIX_3.onnx  whole:  -> that pooled scale
  OUT_PREFIX_4.onnx  banded: -> the probability map

Every operation stays as it is in the model (same weights, same order); a cut
only makes an intermediate map an output of one part and an input of the next.
A banded part holds no pooling over the map. Each part's metadata says how it is
run: "band" is "whole" or the number of image rows of context a band needs on
either side (every output row depends only on input rows that near it), and
"strides" gives, for each input and output in order, how many image rows one of
its rows stands for (0 for a map of one row, such as a pooled scale).
"""
import sys

import onnx
from onnx import helper, numpy_helper, utils

# The cut maps of the PP-OCRv4 detector (folded), by name, with their strides.
IMAGE = ("x", 1)
STAGE8 = ("hardswish_65.tmp_0", 8)      # backbone output at 1/8
LATERAL4 = ("conv2d_469.tmp_0", 4)      # the 1/4 backbone map reduced to the neck's width
SCALE4 = ("hardsigmoid_9.tmp_0", 0)     # pooled scale of the neck's 1/4 lateral map
TOP8 = ("p2o.Add.251", 8)               # the neck's top-down map at 1/8
OUT32 = ("p2o.Add.259", 32)             # the neck's outputs at 1/32, 1/16, 1/8
OUT16 = ("p2o.Add.265", 16)
OUT8 = ("p2o.Add.271", 8)
NECK4 = ("conv2d_494.tmp_0", 4)         # the neck's 1/4 map before its pooled scale
SCALE_OUT4 = ("hardsigmoid_13.tmp_0", 0)
PROB = ("sigmoid_0.tmp_0", 1)

PARTS = [
    ("band", [IMAGE], [STAGE8, LATERAL4]),
    ("whole", [STAGE8, LATERAL4], [SCALE4, TOP8, OUT32, OUT16, OUT8]),
    ("band", [LATERAL4, TOP8, SCALE4], [NECK4]),
    ("whole", [NECK4], [SCALE_OUT4]),
    ("band", [NECK4, SCALE_OUT4, OUT32, OUT16, OUT8], [PROB]),
]

GLOBAL_OPS = {"GlobalAveragePool", "GlobalMaxPool", "GlobalLpPool", "ReduceMean", "ReduceSum", "ReduceMax",
              "ReduceMin", "ReduceL2", "Flatten", "Reshape", "MatMul", "Gemm", "Softmax"}
LOCAL_OPS = {"Conv", "ConvTranspose", "Resize", "Add", "Mul", "Sub", "Div", "HardSigmoid", "Sigmoid", "Relu",
             "Clip", "BatchNormalization", "Concat"}


def attrs(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def band_context(model, strides):
    """Image rows of context a band of this part needs above and below, from the
    row reach of its convolutions; fails on any operation it cannot place."""
    g = model.graph
    consts = {i.name for i in g.initializer}
    stride = dict(strides)  # image rows per row of each map
    for n in g.node:
        if n.op_type in GLOBAL_OPS or n.op_type not in LOCAL_OPS:
            raise SystemExit(f"banded part holds {n.op_type} ({n.name})")
        ins = [stride[i] for i in n.input if i and i not in consts and stride.get(i, 0) > 0]
        if n.op_type == "Conv":
            s = attrs(n).get("strides", [1, 1])[0]
            out = ins[0] * s
        elif n.op_type == "ConvTranspose":
            s = attrs(n).get("strides", [1, 1])[0]
            if ins[0] % s:
                raise SystemExit(f"{n.name}: stride does not divide the rows")
            out = ins[0] // s
        elif n.op_type == "Resize":
            scale = [c for c in g.initializer if c.name == n.input[2]]
            factor = int(numpy_helper.to_array(scale[0])[2])
            a = attrs(n)
            if a.get("mode") != b"nearest" or a.get("coordinate_transformation_mode") != b"asymmetric" or \
                    a.get("nearest_mode", b"round_prefer_floor") != b"floor":
                raise SystemExit(f"{n.name}: only whole-number nearest enlargement is placed")
            out = ins[0] // factor
        else:
            if len(set(ins)) > 1:
                raise SystemExit(f"{n.name}: inputs of different strides")
            out = ins[0] if ins else 0
        for o in n.output:
            stride[o] = out
    # Context in image rows, walked back from the outputs (which need none).
    need = {o.name: 0 for o in g.output}
    for n in reversed(g.node):
        below = max((need.get(o, -1) for o in n.output), default=-1)
        if below < 0:
            continue
        extra = 0
        if n.op_type == "Conv":
            a = attrs(n)
            k, s = a["kernel_shape"][0], a.get("strides", [1, 1])[0]
            pads = a.get("pads", [0, 0, 0, 0])
            rows = stride[n.input[0]]
            # Output row j reads input rows j * s - pads[0] .. j * s - pads[0] + k - 1.
            extra = max(pads[0], k - pads[0] - s, 0) * rows
        for i in n.input:
            if i and i not in consts and stride.get(i, 0) > 0:
                need[i] = max(need.get(i, 0), below + extra)
    context = max(need.get(i.name, 0) for i in g.input)
    return (context + 31) // 32 * 32


def main():
    model_in, prefix = sys.argv[1:3]
    model = onnx.load(model_in)
    names = {o for n in model.graph.node for o in n.output} | {i.name for i in model.graph.input}
    for _, ins, outs in PARTS:
        for name, _ in ins + outs:
            if name not in names:
                raise SystemExit(f"{model_in}: no map named {name}: the cut points need choosing again")
    for k, (kind, ins, outs) in enumerate(PARTS):
        path = f"{prefix}_{k}.onnx"
        utils.extract_model(model_in, path, [n for n, _ in ins], [n for n, _ in outs])
        part = onnx.load(path)
        band = "whole" if kind == "whole" else str(band_context(part, ins + outs))
        del part.metadata_props[:]
        for key, value in (("band", band), ("strides", " ".join(str(s) for _, s in ins + outs))):
            entry = part.metadata_props.add()
            entry.key, entry.value = key, value
        onnx.checker.check_model(part)
        onnx.save(part, path)
        print(f"{path}: {len(part.graph.node)} operations, band {band}")


if __name__ == "__main__":
    main()
