#!/usr/bin/env python3
"""Compiles a set of data files into the program: gen_embed_files.py OUTPUT.cpp SYMBOL ROOT
FILE... defines `extern const platform::ShippedFileData SYMBOL[]` and `SYMBOL##Count`, one entry
per FILE named by its path relative to ROOT."""
import os
import sys

out, name, root = sys.argv[1:4]
files = sorted(sys.argv[4:])
with open(out, "w") as f:
    f.write("// Generated from the files below %s; do not edit.\n" % os.path.basename(root))
    f.write('#include "platform/os/ShippedFiles.h"\n\nnamespace {\n')
    for index, path in enumerate(files):
        data = open(path, "rb").read()
        f.write("const unsigned char kFile%d[] = {\n" % index)
        for i in range(0, len(data), 24):
            f.write(",".join(str(b) for b in data[i:i + 24]) + ",\n")
        f.write("0};\n")
    f.write("} // namespace\n\n")
    f.write("extern const platform::ShippedFileData %s[];\nextern const unsigned long %sCount;\n" % (name, name))
    f.write("const platform::ShippedFileData %s[] = {\n" % name)
    for index, path in enumerate(files):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        f.write('    {"%s", kFile%d, %d},\n' % (relative, index, os.path.getsize(path)))
    f.write("};\nconst unsigned long %sCount = %d;\n" % (name, len(files)))
