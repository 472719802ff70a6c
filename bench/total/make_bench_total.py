#!/usr/bin/python3
"""Writes the consolidation benchmark's template into the file given: one
sheet of kind 2, 100 coded rows of five floating input cells (UF_1 ..
UF_500) and a formula cell summing each row (AF_1 .. AF_100), under a
constant cell of the institution's name."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import cell, marker  # noqa: E402

ROWS = 100
PER_ROW = 5

book = xt.Book()
s = book.sheet("2;Приносящая доход деятельность")
s.merge(0, 0, 0, 6, "Свод по " + marker(cell("C", "S", 1), "FLD_ORG"), xt.TITLE)
for r in range(ROWS):
    row = r + 1
    first = r * PER_ROW + 1
    s.write(row, 0, "Показатель %d" % (r + 1))
    for k in range(PER_ROW):
        s.write(row, 1 + k, marker(cell("U", "F", first + k)), xt.INPUT)
    total = "+".join("UF_%d" % (first + k) for k in range(PER_ROW))
    s.write(row, 1 + PER_ROW, marker(cell("A", "F", r + 1, total)), xt.YELLOW)
book.save(sys.argv[1])
