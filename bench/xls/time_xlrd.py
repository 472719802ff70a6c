#!/usr/bin/python3
"""Reads a workbook with python3-xlrd as bench_xls --read-once does with
ours: the open with formatting, then every cell's value and XF record.
Prints the seconds of that work and the number of cells."""
import sys
import time

import xlrd

t = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
n = 0
xfs = book.xf_list
for sh in book.sheets():
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            cell = sh.cell(r, c)
            _ = cell.value
            _ = xfs[cell.xf_index]
            n += 1
print("%.6f %d" % (time.perf_counter() - t, n))
