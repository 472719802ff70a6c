#!/usr/bin/python3
"""Writes the template fixtures of the entry window tests into the folder given.

rows_001.xls   a multi-row form, sheets of the kinds 2 and 4: one static input
               cell; group 1 of account, two sums and a count, whose lines
               must have the account and the first sum, positive sums and no
               account twice
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import Row, cell, marker  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

book = xt.Book()
for name in ("2", "4"):
    s = book.sheet(name)
    for d in [("NUMBERS_POSITIVE", 1), ("GROUPS_COUNT", 1), ("GROUP", 1), ("SORT", "FLD_NUMGROUP", "FLD_NUMSTR"),
              ("BODY", Row(3)), ("ROWVALID", "US_10", "UF_11"), ("ROWSUNIQUE", 1)]:
        s.directive(*d)
    s.write(0, 0, "Сведения")
    s.write(1, 0, "Остаток")
    s.write(1, 1, "010")
    s.write(1, 2, marker("S010", cell("U", "F", 1), "FLD_SUM1"), xt.INPUT)
    s.write(2, 0, "Счет", xt.HEAD)
    s.write(2, 2, "Сумма 1", xt.HEAD)
    s.write(2, 3, "Сумма 6", xt.HEAD)
    s.write(2, 4, "Количество", xt.HEAD)
    s.write(3, 0, marker(cell("U", "S", 10), "FLD_ACCD"), xt.INPUT)
    s.write(3, 2, marker(cell("U", "F", 11), "FLD_SUM1"), xt.INPUT)
    s.write(3, 3, marker(cell("U", "F", 12), "FLD_SUM6"), xt.INPUT)
    s.write(3, 4, marker(cell("U", "I", 13), "FLD_SUM7"), xt.INPUT)
    s.write(4, 0, "Руководитель")
book.save(os.path.join(out, "rows_001.xls"))
