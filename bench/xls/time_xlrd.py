#!/usr/bin/python3
"""Prints the seconds python3-xlrd takes to read a workbook with its
formatting and to touch every cell value."""
import sys
import time

import xlrd

t = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
n = 0
for sh in book.sheets():
    for r in range(sh.nrows):
        for v in sh.row_values(r):
            n += 1
print("%.6f %d" % (time.perf_counter() - t, n))
