#!/usr/bin/python3
"""Writes the template fixture of the picker tests into the folder given.

pick_001.xls   a multi-row form of catalog cells: group 1 with a name, a
               financial investment, KOSGU, KBK, OKATO, a reason and a
               document; group 2 with a KBK
pick_002.xls   the account cells of the two- and three-pane pickers: group 1
               an account with its kind of support and a combination (its
               KOSGU three columns to the right), group 2 a combination,
               group 3 an account with its KBK
pick_003.xls   the same with the sub-code "K" (the credit combinations)
pick_004.xls   the one-grid account cells: group 1 a credit account, group 2
               a debit account
pick_005.xls   the same with "#ACCWOFIN" (accounts without the kind of support)
pick_006.xls   a service cell with its name and unit beside
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import Row, cell, marker  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

book = xt.Book()
s = book.sheet("2")
for d in [("GROUPS_COUNT", 2), ("GROUP", 1), ("SORT", "FLD_NUMGROUP", "FLD_NUMSTR"), ("BODY", Row(2)),
          ("GROUP", 2), ("SORT", "FLD_NUMGROUP", "FLD_NUMSTR"), ("BODY", Row(5))]:
    s.directive(*d)
s.write(0, 0, "Расшифровка")
s.write(1, 0, "Группа 1", xt.HEAD)
for col, (n, attr) in enumerate([(10, "FLD_STR1"), (11, "FLD_FINVL"), (12, "FLD_KOSGU"), (13, "FLD_KBK"),
                                 (14, "FLD_OKATO"), (15, "FLD_CREASON"), (16, "FLD_KRDOCTYPE")]):
    s.write(2, col, marker(cell("U", "S", n), attr), xt.INPUT)
s.write(4, 0, "Группа 2", xt.HEAD)
s.write(5, 3, marker(cell("U", "S", 23), "FLD_KBK"), xt.INPUT)
s.write(6, 0, "Конец")
book.save(os.path.join(out, "pick_001.xls"))


def accounts(name, sub_code=None):
    book = xt.Book()
    s = book.sheet("2")
    if sub_code:
        s.directive("REPORTSUBCODE", sub_code)
    s.directive("GROUPS_COUNT", 3)
    for g, r in [(1, 2), (2, 5), (3, 8)]:
        for d in [("GROUP", g), ("SORT", "FLD_NUMGROUP", "FLD_NUMSTR"), ("BODY", Row(r))]:
            s.directive(*d)
    s.write(0, 0, "Счета")
    s.write(1, 0, "Группа 1", xt.HEAD)
    s.write(1, 5, "КОСГУ", xt.HEAD)
    s.write(2, 1, marker(cell("U", "S", 11), "FLD_ACCDFIN"), xt.INPUT)
    s.write(2, 2, marker(cell("U", "S", 12), "FLD_SCH"), xt.INPUT)
    s.write(4, 0, "Группа 2", xt.HEAD)
    s.write(5, 2, marker(cell("U", "S", 22), "FLD_SCH"), xt.INPUT)
    s.write(7, 0, "Группа 3", xt.HEAD)
    s.write(8, 2, marker(cell("U", "S", 32), "FLD_ACCD"), xt.INPUT)
    s.write(9, 0, "Конец")
    book.save(os.path.join(out, name))


accounts("pick_002.xls")
accounts("pick_003.xls", "K")


def one_grid_accounts(name, without_kind=False):
    book = xt.Book()
    s = book.sheet("2")
    if without_kind:
        s.directive("ACCWOFIN", 1)
    s.directive("GROUPS_COUNT", 2)
    for g, r in [(1, 2), (2, 5)]:
        for d in [("GROUP", g), ("SORT", "FLD_NUMGROUP", "FLD_NUMSTR"), ("BODY", Row(r))]:
            s.directive(*d)
    s.write(0, 0, "Счета")
    s.write(1, 0, "Группа 1", xt.HEAD)
    s.write(2, 1, marker(cell("U", "S", 11), "FLD_ACCC"), xt.INPUT)
    s.write(4, 0, "Группа 2", xt.HEAD)
    s.write(5, 1, marker(cell("U", "S", 21), "FLD_ACCD"), xt.INPUT)
    s.write(6, 0, "Конец")
    book.save(os.path.join(out, name))


one_grid_accounts("pick_004.xls")
one_grid_accounts("pick_005.xls", True)

book = xt.Book()
s = book.sheet("2")
for d in [("GROUPS_COUNT", 1), ("GROUP", 1), ("SORT", "FLD_NUMGROUP", "FLD_NUMSTR"), ("BODY", Row(2))]:
    s.directive(*d)
s.write(0, 0, "Услуги")
for col, text in [(0, "Группа 1"), (1, "Код"), (2, "Наименование"), (3, "Ед.изм.")]:
    s.write(1, col, text, xt.HEAD)
s.write(2, 1, marker(cell("U", "S", 11), "FLD_GOSUSL"), xt.INPUT)
s.write(3, 0, "Конец")
book.save(os.path.join(out, "pick_006.xls"))
