#!/usr/bin/python3
"""Prints, one line per formula read from standard input, the BIFF8 tokens
python3-xlwt compiles it to, in hexadecimal (references to other sheets
carry the index 0 that xlwt fills in on saving)."""
import sys

import xlwt

for line in sys.stdin.read().splitlines():
    print(xlwt.Formula(line).rpn()[2:].hex())
