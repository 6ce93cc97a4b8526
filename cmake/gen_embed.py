#!/usr/bin/env python3
"""Compiles a data file into the program: gen_embed.py INPUT OUTPUT.cpp SYMBOL defines
`extern const unsigned char SYMBOL[]` and `extern const unsigned long SYMBOL##Size`."""
import sys

src, out, name = sys.argv[1:4]
data = open(src, "rb").read()
with open(out, "w") as f:
    f.write("// Generated from %s; do not edit.\n" % src.split("/")[-1])
    f.write("extern const unsigned char %s[];\nextern const unsigned long %sSize;\n" % (name, name))
    f.write("const unsigned char %s[] = {\n" % name)
    for i in range(0, len(data), 24):
        f.write(",".join(str(b) for b in data[i:i + 24]) + ",\n")
    f.write("0};\nconst unsigned long %sSize = %d;\n" % (name, len(data)))
