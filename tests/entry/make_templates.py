#!/usr/bin/python3
"""Writes the template fixtures of the entry tests into the folder given.

cells_001.xls   a single-cell form, one sheet per kind of support (2 and 4):
                constants, input and formula cells on coded rows
lines_001.xls   a multi-row form: group 1 with a total line, group 2, static
                coded rows with attributed cells, page breaks below the groups
dk_001.xls      a "D" form with catalog columns, its group 2 neither grows nor shrinks
filter_001.xls  a form filtered by the window's account choice
bal60_001.xls, bal68_001.xls   balances: line codes in column 3, cells in 4 ..
recv_001.xls    a single-cell form filled from them: codes in column 2, cells in 3 and 5
new769_001.xls  three groups of the new layout
f127_001.xls    the lines read by the copy from form 0503127 (group 2)
f86_001.xls, f82_001.xls   forms filled from it
f737_001.xls    a single-cell form, extra codes (KVR) in column 4, cells in 5 .. 10
f75_001.xls     a form filled from it (group 1 by KVR)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import Row, cell, marker  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def cells_form():
    book = xt.Book()
    for name in ("2;Приносящая доход деятельность", "4;Субсидии на задание"):
        s = book.sheet(name)
        s.merge(0, 0, 0, 4, "Отчет " + marker(cell("C", "S", 1), "FLD_ORG"), xt.TITLE)
        s.write(1, 0, "ИНН")
        s.write(1, 1, marker(cell("C", "S", 2, "REKV_INN")))
        s.write(2, 0, "Дата")
        s.write(2, 1, marker(cell("C", "S", 3), "FLD_PERIOD"))
        s.write(3, 0, "Вид")
        s.write(3, 1, marker(cell("C", "S", 4), "FLD_FID"))
        s.write(3, 2, marker(cell("C", "S", 6), "FLD_FIN"))
        s.write(4, 0, "Текст шаблона " + marker(cell("C", "S", 5, "REKV_NOTHING")))
        s.write(5, 0, "Показатель", xt.HEAD)
        s.write(6, 0, "Доходы")
        s.write(6, 1, "010")
        s.write(6, 2, marker("S010", cell("U", "F", 1)), xt.INPUT)
        s.write(6, 3, marker(cell("U", "F", 2)), xt.INPUT)
        s.write(6, 4, marker(cell("A", "F", 1, "UF_1+UF_2")), xt.YELLOW)
        s.write(7, 0, "Количество")
        s.write(7, 1, "020")
        s.write(7, 2, marker("S020", cell("U", "I", 3)), xt.INPUT)
        s.write(7, 3, marker(cell("U", "S", 4)), xt.INPUT)
        s.write(7, 4, marker(cell("A", "I", 2, "UI_3*2")), xt.YELLOW)
        s.write(8, 0, "Примечание")
        s.write(8, 2, marker(cell("U", "S", 5)), xt.INPUT)
        s.write(8, 4, marker(cell("A", "F", 3, "UF_1-UF_1")), xt.YELLOW)
    book.save(os.path.join(out, "cells_001.xls"))


def lines_form():
    book = xt.Book()
    s = book.sheet("2;Приносящая доход деятельность")
    for name, *values in [
        ("STATIC_GROUP", 3),
        ("GROUPS_COUNT", 2),
        ("GROUP", 1),
        ("SORT", "FLD_NUMGROUP", "FLD_KOSGU"),
        ("BODY", Row(3)),
        ("TOTALS_COUNT", 1),
        ("TOTAL", 1),
        ("COLS", "FLD_NUMGROUP"),
        ("BODY", Row(4)),
        ("GROUP", 2),
        ("SORT", "FLD_NUMGROUP", "FLD_ACCD"),
        ("BODY", Row(8)),
    ]:
        s.directive(name, *values)
    s.write(0, 0, "Расшифровка")
    s.write(1, 0, "Остаток")
    s.write(1, 1, "010")
    s.write(1, 2, marker("S010", cell("U", "F", 1), "FLD_SUM1"), xt.INPUT)
    s.write(1, 3, marker(cell("U", "S", 2), "FLD_STR1"), xt.INPUT)
    s.write(2, 0, "КОСГУ", xt.HEAD)
    s.write(3, 0, marker(cell("U", "S", 10), "FLD_KOSGU"), xt.INPUT)
    s.write(3, 2, marker(cell("U", "F", 11), "FLD_SUM1"), xt.INPUT)
    s.write(3, 3, marker(cell("U", "F", 12), "FLD_SUM2"), xt.INPUT)
    s.write(3, 4, marker(cell("A", "F", 10, "UF_11+UF_12"), "FLD_SUM3"), xt.YELLOW)
    s.write(4, 0, "Итого")
    s.write(4, 2, marker(cell("A", "F", 11, "UF_11"), "FLD_SUM1"), xt.YELLOW)
    s.write(4, 3, marker(cell("A", "F", 13, "UF_12"), "FLD_SUM2"), xt.YELLOW)
    s.height(4, 400)
    s.write(5, 0, "Справочно")
    s.write(5, 1, "020")
    s.write(5, 2, marker("S020", cell("U", "F", 3), "FLD_SUM1"), xt.INPUT)
    s.page_break(5)
    s.write(7, 0, "Счет", xt.HEAD)
    s.write(8, 0, marker(cell("U", "S", 20), "FLD_ACCD"), xt.INPUT)
    s.write(8, 2, marker(cell("U", "F", 21), "FLD_SUM1"), xt.INPUT)
    s.write(8, 4, marker(cell("A", "S", 22, "ACC(X)"), "FLD_ACCD"), xt.YELLOW)
    s.write(9, 0, "Руководитель")
    s.write(9, 2, marker(cell("C", "S", 1, "REKV_RUKFIO")))
    s.page_break(9)
    s.write(10, 0, "Всего по группе 1")
    s.write(10, 2, marker(cell("A", "F", 1, "UF_11$1")), xt.YELLOW)
    book.save(os.path.join(out, "lines_001.xls"))


def group_form(path, sub_code, groups, extra=()):
    """groups: (sort, [(col, marker)], mode); every body one row below a heading."""
    book = xt.Book()
    s = book.sheet("2;Приносящая доход деятельность")
    for d in extra:
        s.directive(*d)
    if sub_code:
        s.directive("REPORTSUBCODE", sub_code)
    s.directive("GROUPS_COUNT", len(groups))
    row = 1
    s.write(0, 0, "Форма")
    for k, (sort, cells_, mode) in enumerate(groups):
        s.directive("GROUP", k + 1)
        s.directive("SORT", *sort)
        if mode:
            s.directive("MODE", mode)
        s.directive("BODY", Row(row + 1))
        s.write(row, 0, "Группа %d" % (k + 1), xt.HEAD)
        for col, m in cells_:
            s.write(row + 1, col, m, xt.INPUT)
        row += 3
    s.write(row, 0, "Конец")
    book.save(os.path.join(out, path))


def lines_table(path, sheet_name, code_col, name_col, lines, dop_col=None):
    """A single-cell form of coded lines: (name, code, dop, {column: marker}); columns from 1."""
    book = xt.Book()
    s = book.sheet(sheet_name)
    s.write(0, 0, "Наименование", xt.HEAD)
    for r, (name, code, dop, markers) in enumerate(lines, start=1):
        s.write(r, name_col - 1, name)
        s.write(r, code_col - 1, code)
        if dop_col:
            s.write(r, dop_col - 1, dop)
        for col, m in markers.items():
            s.write(r, col - 1, m, xt.INPUT)
    book.save(os.path.join(out, path))


def balances():
    def numbered(first, cols):
        return {c: marker(cell("U", "F", first + k)) for k, c in enumerate(cols)}
    wide = list(range(4, 12))
    lines_table("bal60_001.xls", "-1", 3, 1, [
        ("Основные средства", "010", "", numbered(1, wide)),
        ("Запасы", "020", "", numbered(11, wide)),
        ("Только в балансе", "090", "", numbered(21, wide)),
    ])
    narrow = list(range(4, 10))
    lines_table("bal68_001.xls", "-1", 3, 1, [
        ("Основные средства", "010", "", numbered(1, narrow)),
        ("Запасы", "020", "", numbered(11, narrow)),
    ])
    lines_table("recv_001.xls", "2;Приносящая доход деятельность", 2, 1, [
        ("Основные средства", "010", "", {3: marker(cell("U", "F", 1)), 5: marker(cell("U", "F", 2))}),
        ("Запасы", "020", "", {3: marker(cell("U", "F", 3)), 5: marker(cell("U", "F", 4))}),
        ("Нет в балансе", "030", "", {3: marker(cell("U", "F", 5)), 5: marker(cell("U", "F", 6))}),
    ])


def copies():
    group_form("new769_001.xls", None, [
        (("FLD_NUMGROUP", "FLD_ACCD", "FLD_KOSGU"),
         [(0, marker(cell("U", "S", 10), "FLD_ACCD")), (1, marker(cell("U", "S", 11), "FLD_KOSGU")),
          (2, marker(cell("U", "F", 12), "FLD_SUM1")), (3, marker(cell("U", "F", 13), "FLD_SUM2")),
          (4, marker(cell("U", "F", 14), "FLD_SUM12")), (5, marker(cell("U", "F", 15), "FLD_SUM13")),
          (6, marker(cell("U", "F", 16), "FLD_SUM14"))], 0),
        (("FLD_NUMGROUP", "FLD_ACCD"),
         [(0, marker(cell("U", "S", 20), "FLD_ACCD")), (1, marker(cell("U", "S", 21), "FLD_KOSGU")),
          (2, marker(cell("U", "F", 22), "FLD_SUM1")), (4, marker(cell("U", "F", 23), "FLD_SUM12"))], 0),
        (("FLD_NUMGROUP", "FLD_ACCD"),
         [(0, marker(cell("U", "S", 30), "FLD_ACCD")), (1, marker(cell("U", "S", 31), "FLD_KOSGU")),
          (2, marker(cell("U", "F", 32), "FLD_SUM1"))], 0),
    ])
    sums = [(2 + k, marker(cell("U", "F", 50 + k), "FLD_SUM%d" % (k + 1))) for k in range(7)]
    group_form("f127_001.xls", None, [
        (("FLD_NUMGROUP",), [(0, marker(cell("U", "S", 10), "FLD_KOSGU"))] + sums, 0),
        (("FLD_NUMGROUP", "FLD_KOSGU"), [(0, marker(cell("U", "S", 20), "FLD_KOSGU"))] + sums, 0),
        (("FLD_NUMGROUP",), [(0, marker(cell("U", "S", 30), "FLD_KOSGU"))] + sums, 0),
    ])
    group_form("f86_001.xls", None, [
        (("FLD_NUMGROUP", "FLD_KOSGU"), [(0, marker(cell("U", "S", 10), "FLD_KOSGU")),
                                         (2, marker(cell("U", "F", 11), "FLD_SUM1")),
                                         (3, marker(cell("U", "F", 12), "FLD_SUM2"))], 0),
        (("FLD_NUMGROUP", "FLD_KOSGU"), [(0, marker(cell("U", "S", 20), "FLD_KOSGU")),
                                         (2, marker(cell("U", "F", 21), "FLD_SUM1")),
                                         (3, marker(cell("U", "F", 22), "FLD_SUM2"))], 0),
        (("FLD_NUMGROUP",), [(0, marker(cell("U", "S", 30), "FLD_CODESTR")),
                             (2, marker(cell("U", "F", 31), "FLD_SUM1")),
                             (3, marker(cell("U", "F", 32), "FLD_SUM2"))], 0),
    ])
    group_form("f82_001.xls", None, [
        (("FLD_NUMGROUP", "FLD_KOSGU"), [(0, marker(cell("U", "S", 10), "FLD_KOSGU")),
                                         (2, marker(cell("U", "F", 11), "FLD_SUM1")),
                                         (3, marker(cell("U", "F", 12), "FLD_SUM3")),
                                         (4, marker(cell("U", "F", 13), "FLD_SUM7"))], 0),
    ])
    group_form("f75_001.xls", None, [
        (("FLD_NUMGROUP", "FLD_KVR"), [(0, marker(cell("U", "S", 10), "FLD_KVR")),
                                       (2, marker(cell("U", "F", 11), "FLD_SUM1")),
                                       (3, marker(cell("U", "F", 12), "FLD_SUM6"))], 0),
    ])
    lines_table("f737_001.xls", "2;Приносящая доход деятельность", 3, 1, [
        ("Оплата труда", "210", "100", {c: marker(cell("U", "F", 10 + c)) for c in (5, 6, 7, 8, 10)}),
        ("Закупки", "220", "200", {c: marker(cell("U", "F", 20 + c)) for c in (5, 6, 7, 8, 10)}),
        ("Подстатья", "230", "111", {c: marker(cell("U", "F", 30 + c)) for c in (5, 6, 7, 8, 10)}),
        ("Без кода", "240", "900", {c: marker(cell("U", "F", 40 + c)) for c in (5, 6, 7, 8, 10)}),
    ], dop_col=4)


cells_form()
lines_form()
group_form("dk_001.xls", "D", [
    (("FLD_NUMGROUP", "FLD_ACCD"), [(0, marker(cell("U", "S", 10), "FLD_ACCD")),
                                    (1, marker(cell("U", "S", 11), "FLD_KOSGU")),
                                    (2, marker(cell("U", "F", 12), "FLD_SUM1"))], 0),
    (("FLD_NUMGROUP", "FLD_ACCD"), [(0, marker(cell("U", "S", 20), "FLD_ACCD")),
                                    (2, marker(cell("U", "F", 21), "FLD_SUM1")),
                                    (3, marker(cell("U", "S", 22), "FLD_STR1"))], 3),
])
group_form("filter_001.xls", None, [
    (("FLD_NUMGROUP", "FLD_ACCD"), [(0, marker(cell("U", "S", 10), "FLD_ACCD")),
                                    (1, marker(cell("U", "S", 11), "FLD_KOSGU")),
                                    (2, marker(cell("U", "F", 12), "FLD_SUM1"))], 0),
], extra=[("FILTER", 1)])
balances()
copies()
