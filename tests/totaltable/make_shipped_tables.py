#!/usr/bin/python3
"""Writes consolidated-table templates of the shipped multi-row forms into the
folder given: every code column and a few sums of each, so that a filled
table shows how its codes and sums are written.

s_03127_001_Коды.xls   0503127: budget classification and KOSGU codes
s_3169D_001_Коды.xls   0503169 and 0503769, receivables and payables:
s_3169K_001_Коды.xls   accounts (plain, with the kind of support), KOSGU,
s_3769D_001_Коды.xls   dates and texts
s_3769K_001_Коды.xls
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

COMMON = ["ORGNAME", "ORGTYPE", "FIN", "NUM_STR", "CODE_STR", "KOSGU"]
FORMS = {
    "03127": COMMON + ["KBK", "KBK(1,1,3)", "SUM1", "SUM2", "SUM3"],
    "debts": COMMON + ["ACCD", "ACCDF", "DATE1", "STR1", "SUM1", "SUM2", "SUM3"],
}

for code in ("03127", "3169D", "3169K", "3769D", "3769K"):
    columns = FORMS["03127" if code == "03127" else "debts"]
    book = xt.Book()
    s = book.sheet("Данные")
    for c, name in enumerate(columns):
        s.write(0, c, "Графа %d" % (c + 1), xt.HEAD)
        s.write(1, c, name)
    book.define_name("SRC", s, 0, 1, 0, len(columns) - 1)
    book.save(os.path.join(out, "s_%s_001_Коды.xls" % code))
