#!/usr/bin/python3
"""Writes the template fixtures of the Treasury export tests into the folder given.

cells_001.xls   a single-value form: names in column A, line codes in B, extra
                codes in C, cells in D and E (float) on four lines
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import cell, marker  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

book = xt.Book()
s = book.sheet("-1")
s.write(0, 0, "Наименование показателя")
s.write(0, 1, "Код строки")
rows = [("Доходы", "010", "", 1, 2), ("Расходы", "020", "01", 3, 4), ("Остаток", "030", "", 5, 6),
        ("Пустая", "040", "", 7, 8)]
for r, (name, code, extra, a, b) in enumerate(rows, start=1):
    s.write(r, 0, name)
    s.write(r, 1, code)
    if extra:
        s.write(r, 2, extra)
    s.write(r, 3, marker(cell("U", "F", a)))
    s.write(r, 4, marker(cell("U", "F", b)))
book.save(os.path.join(out, "cells_001.xls"))
