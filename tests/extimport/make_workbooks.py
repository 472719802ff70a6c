#!/usr/bin/python3
"""Writes the workbooks of the outside budget program's 0503127 export into the folder given.

One workbook per sheet layout (header cells of its rule, one data row 20 in the
layout's columns), and:
rows.xls      layout 1 with several institutions: merging, skipped rows,
              a returning institution and one outside the importer's tree
fail.xls      layout 1 whose second row's KOSGU code is too long to be stored
notxls.xls    text, no workbook
truncated.xls the first half of a layout workbook
sums.xls      layout 1 with sums written as texts the way people write them
hostile-N.xls layout 1 whose second row holds a sum that is no sum (N from 1)
formulas.xls  layout 1 whose sums are formulas without results, words.xls
words.xls     whose sums are words: nothing to store
"""
import os
import sys

import xlwt

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

SCHOOL = "ИНН=7701234567 Школа"
GARDEN = "ИНН=7702000002 Детский сад"
OUTSIDER = "ИНН=7709999999 Чужая школа"

# Columns (1-based): INN2, FKR, KGR, KCSR, KVR, KOSGU, plan, limit, cash
LAYOUTS = {
    "l4": ([(12, 1, "ГРБС"), (12, 2, "РзПР")], (22, 2, 1, 3, 4, 5, 13, 13, 18)),
    "l3both": ([(10, 4, "РзПр"), (10, 5, "РзПр")], (4, 5, 8, 6, 7, 7, 16, 22, 29)),
    "l3": ([(10, 4, "РзПр")], (3, 4, 7, 5, 6, 6, 15, 21, 28)),
    "l1krks": ([(14, 5, "ФКР"), (13, 20, "КРКС")], (3, 5, 6, 7, 8, 9, 22, 22, 27)),
    "l1kcs18": ([(14, 5, "РзПР"), (14, 18, "КодЦелевыхСредств")], (3, 5, 6, 7, 8, 9, 20, 20, 25)),
    "l1kcs17": ([(14, 5, "ФКР"), (14, 17, "КодЦелевыхСредств")], (3, 5, 6, 7, 8, 9, 19, 19, 24)),
    "l1": ([(14, 5, "ФКР")], (3, 5, 6, 7, 8, 9, 18, 18, 23)),
    "l2kfsr": ([(10, 4, "КФСР")], (3, 4, 7, 5, 6, 6, 15, 21, 28)),
    "l2cash": ([(15, 25, "Кассовый расход с начала года")], (2, 4, 3, 5, 6, 7, 23, 20, 25)),
    # "РзПР" is not "РзПр": no rule matches, the last layout reads it
    "l2": ([(10, 4, "РзПР")], (2, 3, 4, 5, 6, 7, 17, 17, 22)),
}


def sheet():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("1")
    return wb, ws


def put(ws, r, c, v):
    ws.write(r - 1, c - 1, v)


def data_row(ws, row, cols, inn2, kgr, fkr, kcsr, kvr, kosgu, plan, limit, cash):
    c_inn2, c_fkr, c_kgr, c_kcsr, c_kvr, c_kosgu, c_plan, c_lbo, c_fino = cols
    put(ws, row, c_inn2, inn2)
    put(ws, row, c_kgr, kgr)
    put(ws, row, c_fkr, fkr)
    put(ws, row, c_kcsr, kcsr)
    put(ws, row, c_kvr, kvr)
    if c_kosgu != c_kvr:
        put(ws, row, c_kosgu, kosgu)
    written = set()
    for col, value in ((c_plan, plan), (c_lbo, limit), (c_fino, cash)):
        # where a layout reads the limit from the plan's column, the plan stands
        if value is not None and col not in written:
            put(ws, row, col, value)
            written.add(col)


for name, (heads, cols) in LAYOUTS.items():
    wb, ws = sheet()
    for r, c, text in heads:
        put(ws, r, c, text)
    # layouts 2-4 go to the chosen institution whatever INN their rows carry
    inn2 = SCHOOL if name.startswith("l1") else GARDEN
    data_row(ws, 20, cols, inn2, 1, "0702", "01.002.00000", 244, "226", 1000.5, 800.25, 400)
    wb.save(os.path.join(out, name + ".xls"))

L1 = LAYOUTS["l1"]

wb, ws = sheet()
for r, c, text in L1[0]:
    put(ws, r, c, text)
rows = [
    (SCHOOL, 1, "0702", "0100200000", "244", "226", 100, 100, 40),
    (SCHOOL, 1, "07.02", "01002,00000", 244, "226", 10, 10, 4),   # same code: added to the row above
    (SCHOOL, 1, "0702", "0100200000", "244", "226", 0, 0, 0),     # all zero
    (SCHOOL, 1, "0702", "0100200000", "111", "226", "0", "0", 5),  # zeros written as texts
    (SCHOOL, 1, "0702", "0100200000", "111", "226", "0,00", "-0.00", 1),
    (SCHOOL, 1, "0702", "0100200000", "112", "226", 7, 7, None),  # an empty sum
    (SCHOOL, 1, "0002", "0000000003", "004", "226", 9, 9, 9),     # the one code never loaded
    (SCHOOL, 1, "", "", "", "", 9, 9, 9),                         # no code at all
    ("Итого по учреждению", 1, "0702", "0100200000", "244", "226", 999, 999, 999),
    (GARDEN, 2, "0801", "0200300000", "611", "241", 50, 50, 50),
    (OUTSIDER, 3, "0801", "0200300000", "611", "241", 70, 70, 70),
    (OUTSIDER, 3, "0802", "0200300000", "611", "241", 71, 71, 71),
    (SCHOOL, 1, "0709", "0100200000", "244", "226", 20, 20, 20),  # the school again
]
for i, (inn2, kgr, fkr, kcsr, kvr, kosgu, plan, limit, cash) in enumerate(rows):
    data_row(ws, 20 + i, L1[1], inn2, kgr, fkr, kcsr, kvr, kosgu, plan, limit, cash)
wb.save(os.path.join(out, "rows.xls"))

wb, ws = sheet()
for r, c, text in L1[0]:
    put(ws, r, c, text)
data_row(ws, 20, L1[1], SCHOOL, 1, "0702", "0100200000", "244", "226", 100, 100, 40)
data_row(ws, 21, L1[1], SCHOOL, 1, "0703", "0100200000", "244", "9" * 60, 100, 100, 40)
wb.save(os.path.join(out, "fail.xls"))

with open(os.path.join(out, "notxls.xls"), "w", encoding="utf-8") as f:
    f.write("ГРБС;РзПР;КЦСР\n")
with open(os.path.join(out, "l1.xls"), "rb") as f:
    whole = f.read()
with open(os.path.join(out, "truncated.xls"), "wb") as f:
    f.write(whole[: len(whole) // 2])

# sums as texts: grouped with a comma, a minus with a point
wb, ws = sheet()
for r, c, text in L1[0]:
    put(ws, r, c, text)
# (the layout reads its limit from the plan's column)
data_row(ws, 20, L1[1], SCHOOL, 1, "0702", "0100200000", "244", "226", "1 000,50", None, "-5000.00")
wb.save(os.path.join(out, "sums.xls"))

# 40 digits, a number beyond any sum (a number cell), an exponent, more
# decimals than kopecks, a sign alone, a separator alone
HOSTILE = ["9" * 40, 1e308, "1e5", "0." + "0" * 38 + "1", "+", ","]
for n, value in enumerate(HOSTILE, 1):
    wb, ws = sheet()
    for r, c, text in L1[0]:
        put(ws, r, c, text)
    data_row(ws, 20, L1[1], SCHOOL, 1, "0702", "0100200000", "244", "226", 100, 100, 40)
    data_row(ws, 21, L1[1], SCHOOL, 1, "0702", "0100200000", "111", "226", value, None, 4)
    wb.save(os.path.join(out, "hostile-%d.xls" % n))

for name, values in (("formulas.xls", [xlwt.Formula("A1+B1")] * 3), ("words.xls", ["сто", "двести", "итого"])):
    wb, ws = sheet()
    for r, c, text in L1[0]:
        put(ws, r, c, text)
    data_row(ws, 20, L1[1], SCHOOL, 1, "0702", "0100200000", "244", "226", *values)
    wb.save(os.path.join(out, name))
