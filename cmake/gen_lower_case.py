#!/usr/bin/env python3
"""Writes the tables of the full Unicode lower-case mapping as a C++ header.

gen_lower_case.py UCD_FOLDER OUTPUT

Reads UnicodeData.txt (simple mappings), SpecialCasing.txt (the unconditional full mappings;
of the conditional ones only Final_Sigma is language-independent, and that one is applied in
code) and DerivedCoreProperties.txt (Cased and Case_Ignorable, the context of final sigma).
"""
import os
import re
import sys


def code_points(field):
    return [int(part, 16) for part in field.split()]


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def read_version(folder):
    path = os.path.join(folder, "DerivedCoreProperties.txt")
    with open(path, encoding="utf-8") as f:
        match = re.match(r"# DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", f.readline())
    return match.group(1) if match else "unknown"


def simple_lower(folder):
    lower = {}
    for fields in data_lines(os.path.join(folder, "UnicodeData.txt")):
        cp = int(fields[0], 16)
        # Ranges (CJK, Hangul, ...) are written as First/Last pairs and have no case.
        if fields[13]:
            lower[cp] = [int(fields[13], 16)]
    return lower


def special_lower(folder):
    unconditional = {}
    final_sigma = []
    for fields in data_lines(os.path.join(folder, "SpecialCasing.txt")):
        cp = int(fields[0], 16)
        conditions = fields[4] if len(fields) > 4 else ""
        if not conditions:
            unconditional[cp] = code_points(fields[1])
        elif conditions == "Final_Sigma":
            final_sigma.append((cp, code_points(fields[1])))
        # Every other condition names a language (lt, tr, az): not part of the root mapping.
    return unconditional, final_sigma


def property_ranges(folder, wanted):
    points = set()
    for fields in data_lines(os.path.join(folder, "DerivedCoreProperties.txt")):
        if fields[1] != wanted:
            continue
        if ".." in fields[0]:
            first, last = (int(x, 16) for x in fields[0].split(".."))
        else:
            first = last = int(fields[0], 16)
        points.update(range(first, last + 1))
    ranges = []
    for cp in sorted(points):
        if ranges and ranges[-1][1] + 1 == cp:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def main():
    folder, output = sys.argv[1], sys.argv[2]
    mapping = simple_lower(folder)
    unconditional, final_sigma = special_lower(folder)
    mapping.update(unconditional)
    mapping = {cp: to for cp, to in mapping.items() if to != [cp]}
    if final_sigma != [(0x03A3, [0x03C2])]:
        sys.exit("gen_lower_case: unexpected Final_Sigma entries %r" % final_sigma)
    if max(len(to) for to in mapping.values()) > 2:
        sys.exit("gen_lower_case: a lower-case mapping longer than two code points")
    cased = property_ranges(folder, "Cased")
    ignorable = property_ranges(folder, "Case_Ignorable")
    if not cased or not ignorable:
        sys.exit("gen_lower_case: Cased or Case_Ignorable missing from DerivedCoreProperties.txt")

    out = []
    out.append("// Generated from the Unicode Character Database %s by cmake/gen_lower_case.py." % read_version(folder))
    out.append("#pragma once")
    out.append("namespace tarvelle::unicode_tables {")
    out.append("struct LowerEntry { char32_t from; char32_t to; char32_t second; };")
    out.append("struct Range { char32_t first; char32_t last; };")
    out.append("inline constexpr LowerEntry LOWER_CASE[] = {")
    for cp in sorted(mapping):
        to = mapping[cp] + [0]
        out.append("  {0x%04X, 0x%04X, 0x%X}," % (cp, to[0], to[1]))
    out.append("};")
    for name, ranges in (("CASED", cased), ("CASE_IGNORABLE", ignorable)):
        out.append("inline constexpr Range %s[] = {" % name)
        for first, last in ranges:
            out.append("  {0x%04X, 0x%04X}," % (first, last))
        out.append("};")
    out.append("}  // namespace tarvelle::unicode_tables")
    text = "\n".join(out) + "\n"
    # Rewritten only when different, so an unchanged database rebuilds nothing.
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
