#!/usr/bin/python3
"""Prints what an independent reader finds in a filled table as JSON: per
sheet its cells by A1 address (numbers, texts, and formulas as "=" + the
decompiled text), whether it is the selected one; and the workbook names
with their areas."""
import json
import struct
import sys

import xlrd
from xlrd import compdoc, formula

path = sys.argv[1]
book = xlrd.open_workbook(path)


def a1(r, c):
    s = ""
    c += 1
    while c:
        c, m = divmod(c - 1, 26)
        s = chr(65 + m) + s
    return "%s%d" % (s, r + 1)


# xlrd keeps only a formula's result: its tokens are read from the records.
with open(path, "rb") as f:
    stream = compdoc.CompDoc(f.read()).get_named_stream("Workbook")
formulas, sheet, pos = {}, -1, 0
while pos + 4 <= len(stream):
    code, size = struct.unpack_from("<HH", stream, pos)
    body = stream[pos + 4:pos + 4 + size]
    pos += 4 + size
    if code == 0x0809 and struct.unpack_from("<H", body, 2)[0] == 0x0010:
        sheet += 1
    elif code == 0x0006 and sheet >= 0:
        row, col = struct.unpack_from("<HH", body, 0)
        cce = struct.unpack_from("<H", body, 20)[0]
        text = formula.decompile_formula(book, body[22:22 + cce], cce, formula.FMLA_TYPE_CELL, row, col)
        formulas[(sheet, row, col)] = "=" + text

sheets = []
for i, sh in enumerate(book.sheets()):
    cells = {}
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            cell = sh.cell(r, c)
            if (i, r, c) in formulas:
                cells[a1(r, c)] = formulas[(i, r, c)]
            elif cell.ctype in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER):
                cells[a1(r, c)] = cell.value
    sheets.append({"name": sh.name, "nrows": sh.nrows, "selected": bool(sh.sheet_selected), "cells": cells})

names = {}
for n in book.name_obj_list:
    ref = n.result.value[0] if n.result and n.result.kind == formula.oREF else None
    if ref is not None:
        sx, _, r1, r2, c1, c2 = ref.coords
        names[n.name] = "%d!%s:%s" % (sx + 1, a1(r1, c1), a1(r2 - 1, c2 - 1))

json.dump({"sheets": sheets, "names": names}, sys.stdout, ensure_ascii=False)
