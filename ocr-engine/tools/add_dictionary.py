"""Writes a character list into a recognition model's metadata key "character".

usage: add_dictionary.py MODEL_IN DICTIONARY_TXT MODEL_OUT
The dictionary's lines are joined by line feeds (trailing line ends dropped).
"""
import sys

import onnx


def main():
    model_in, dict_path, model_out = sys.argv[1:4]
    with open(dict_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    while lines and lines[-1] == "":
        lines.pop()
    lines = [line.rstrip("\r") for line in lines]
    model = onnx.load(model_in)
    kept = [p for p in model.metadata_props if p.key != "character"]
    del model.metadata_props[:]
    model.metadata_props.extend(kept)
    entry = model.metadata_props.add()
    entry.key = "character"
    entry.value = "\n".join(lines)
    onnx.save(model, model_out)


if __name__ == "__main__":
    main()
