#!/usr/bin/python3
"""Writes the entry benchmark's templates into the folder given:
cells_001.xls  5,000 input cells on 250 rows of 20
lines_001.xls  one group: a body row of a KOSGU code, eight sums and a text,
               and a total line"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import Row, cell, marker  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

book = xt.Book()
s = book.sheet("-1")
s.write(0, 0, "Форма из 5000 ячеек")
for r in range(250):
    s.write(r + 1, 0, "Строка %d &S%03d;" % (r + 1, r + 1))
    for c in range(20):
        s.write(r + 1, c + 1, marker(cell("U", "F", r * 20 + c + 1)), xt.INPUT)
book.save(os.path.join(out, "cells_001.xls"))

book = xt.Book()
s = book.sheet("-1")
for d in [("GROUPS_COUNT", 1), ("GROUP", 1), ("SORT", "FLD_NUMGROUP", "FLD_KOSGU"), ("BODY", Row(2)),
          ("TOTALS_COUNT", 1), ("TOTAL", 1), ("COLS", "FLD_NUMGROUP"), ("BODY", Row(3))]:
    s.directive(*d)
s.write(0, 0, "Форма из строк")
s.write(1, 0, "КОСГУ", xt.HEAD)
s.write(2, 0, marker(cell("U", "S", 1), "FLD_KOSGU"), xt.INPUT)
for k in range(8):
    s.write(2, k + 1, marker(cell("U", "F", k + 2), "FLD_SUM%d" % (k + 1)), xt.INPUT)
s.write(2, 9, marker(cell("U", "S", 10), "FLD_STR1"), xt.INPUT)
s.write(3, 0, "Итого")
s.write(3, 1, marker(cell("A", "F", 1, "UF_2")), xt.YELLOW)
book.save(os.path.join(out, "lines_001.xls"))
