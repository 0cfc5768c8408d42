#!/usr/bin/env python3
"""Writes the terminal benchmarks' input: MIB mebibytes of mixed text, in
turn a plain line, a line of SGR colours and bold, and a line of wide
characters and accents.

    terminal_text.py MIB FILE
"""
import sys

PARTS = ["plain line of text number %d with some words in it\n",
         "\033[1;31merror\033[0m: \033[32m%d\033[0m files \033[44mchanged\033[0m\n",
         "\u4e2d\u6587\u5b57\u7b26 wide %d \u00e9\u00e8 \u2713\n"]

mib, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", encoding="utf-8") as f:
    written, i = 0, 0
    while written < mib * 1024 * 1024:
        line = PARTS[i % 3] % i
        f.write(line)
        written += len(line.encode("utf-8"))
        i += 1
