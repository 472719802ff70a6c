#!/usr/bin/python3
"""Writes the template fixtures of the template tests into the folder given.

forms.xls    three sheets, one per kind of support: a form with directives,
             two groups (the first with a total line), static rows with row
             codes, yellow formula cells, constants, merges and page breaks;
             a small form; an empty sheet
single.xls   a single form for every kind of support ("-1") with directive
             rows and no groups, then a sheet named "1"
meta.xls     line names, codes and markers for the metadata scan (sheet 2)
bad_*.xls    templates the reader refuses, one fault each
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import Row, cell, marker  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def forms():
    book = xt.Book()
    s = book.sheet("2;Приносящая доход деят.")
    for name, *values in [
        ("REPORTSUBCODE", "d"),
        ("STATIC_GROUP", 3),
        ("FILTER", 1),
        ("GROUPS_COUNT", 2),
        ("GROUP", 1),
        ("SORT", "FLD_NUMGROUP", "FLD_KOSGU"),
        ("BODY", Row(8)),
        ("TOTALS_COUNT", 1),
        ("TOTAL", 1),
        ("COLS", "FLD_NUMGROUP"),
        ("BODY", Row(9)),
        ("GROUP", 2),
        ("SORT", "FLD_NUMGROUP", "FLD_ACCD"),
        ("BODY", Row(12)),
    ]:
        s.directive(name, *values)
    s.merge(0, 0, 0, 4, "Сведения об учреждении " + marker(cell("C", "S", 1), "FLD_ORG"), xt.TITLE)
    s.height(0, 500)
    s.write(1, 0, "ИНН")
    s.write(1, 1, marker(cell("C", "S", 4, "REKV_INN")))
    for c, t in enumerate(["Наименование", "Код строки", "Сумма 1", "Сумма 2", "Итого"]):
        s.write(2, c, t, xt.HEAD)
    s.height(2, 600)
    s.write(3, 0, "Доходы", xt.indented(1))
    s.write(3, 1, "010")
    s.write(3, 2, marker("S010", cell("U", "F", 1), "FLD_SUM1"), xt.INPUT)
    s.write(3, 3, marker(cell("U", "F", 2), "FLD_SUM2"), xt.INPUT)
    s.write(3, 4, marker(cell("A", "F", 1, "UF_1+UF_2"), "FLD_SUM3"), xt.YELLOW)
    s.write(4, 0, "Расходы", xt.indented(1))
    s.write(4, 1, "020")
    s.write(4, 2, marker("S020", cell("U", "I", 3)), xt.INPUT)
    s.write(4, 3, marker(cell("U", "S", 4), "FLD_STR1"), xt.INPUT)
    s.write(4, 4, marker(cell("A", "I", 2, "U3*2")), xt.YELLOW)
    s.page_break(5)
    s.write(5, 0, "Расшифровка")
    s.write(7, 0, "Код", xt.HEAD)
    s.write(8, 0, marker(cell("U", "S", 10), "FLD_KOSGU"), xt.INPUT)
    s.write(8, 2, marker(cell("U", "F", 11), "FLD_SUM1"), xt.INPUT)
    s.write(8, 3, marker(cell("U", "F", 12), "FLD_SUM2"), xt.INPUT)
    s.write(8, 4, marker(cell("A", "F", 10, "UF_11+UF_12"), "FLD_SUM3"), xt.YELLOW)
    s.write(9, 0, "Итого по группе")
    s.write(9, 2, marker(cell("A", "F", 11, "UF_11"), "FLD_SUM1"), xt.YELLOW)
    s.write(9, 3, marker(cell("U", "F", 13)), xt.INPUT)
    s.write(10, 0, "Справочно")
    s.write(10, 2, marker("S030", cell("U", "F", 5), "FLD_SUM1"), xt.INPUT)
    s.write(12, 0, marker(cell("U", "S", 20), "FLD_ACCD"), xt.INPUT)
    s.write(12, 2, marker(cell("U", "F", 21), "FLD_SUM1"), xt.INPUT)
    s.page_break(13)
    s.write(13, 0, "Руководитель")
    s.write(13, 2, marker(cell("C", "S", 5, "REKV_RUKFIO")))
    s.write(14, 2, "Итого", xt.YELLOW)
    s.width(0, 9000)

    s2 = book.sheet("3;Временное распоряжение")
    s2.write(0, 0, "Форма по средствам во временном распоряжении")
    s2.write(1, 2, marker(cell("U", "F", 1)), xt.INPUT)
    book.sheet("5;Пустой")
    book.save(os.path.join(out, "forms_001.xls"))


def single():
    book = xt.Book()
    s = book.sheet("-1")
    s.directive("REPORTSUBCODE", "Z")
    s.directive("NUMBERS_POSITIVE", 1)
    s.write(0, 0, "Единая форма")
    s.write(1, 0, "Показатель")
    s.write(1, 2, marker(cell("U", "F", 1)), xt.INPUT)
    s.write(2, 2, marker(cell("A", "F", 1, "U1*2")), xt.YELLOW)
    s.page_break(3)
    s.write(3, 0, "Конец")
    book.sheet("1").write(0, 0, "Лист с именем 1")
    book.save(os.path.join(out, "single_015.xls"))


def meta():
    book = xt.Book()
    book.sheet("-1").write(0, 0, "Титул &UF_99;")
    s = book.sheet("Строки")
    s.col_style(0, xt.indented(3))
    rows = [
        # name (column A), its format, code (C), extra code (D), markers (G, H)
        ("Наименование показателя", xt.PLAIN, "Код строки", "", []),
        ("Доходы", xt.PLAIN, "010", "01", [marker(cell("U", "F", 1))]),
        ("  В том числе: ", xt.PLAIN, "020", "", [marker(cell("U", "F", 2))]),
        ("оплата труда", xt.indented(2), "021", 5, [marker(cell("U", "F", 3), "FLD_SUM1"),
                                                    marker(cell("A", "F", 2, "UF_3*2"))]),
        ("ИЗ НИХ:", xt.PLAIN, "030", "", [marker(cell("U", "I", 4))]),
        (None, None, "031", "", []),
        ("из них", xt.PLAIN, "040", "", [marker(cell("U", "S", 5))]),
        ("Прочие:", xt.PLAIN, "050", "", [marker(cell("U", "F", 6))]),
        ("Константа", xt.PLAIN, "060", "", [marker(cell("C", "S", 1))]),
        ("Числовой код", xt.PLAIN, 80, "", [marker(cell("U", "F", 7))]),
        ("в том числе:", xt.PLAIN, "090", "", [marker(cell("U", "F", 8))]),
        (None, None, "091", "", []),
    ]
    for r, (name, st, code, extra, markers) in enumerate(rows):
        if name is not None:
            s.write(r, 0, name, st)
        s.write(r, 2, code)
        if extra != "":
            s.write(r, 3, extra)
        for k, m in enumerate(markers):
            s.write(r, 6 + k, m)
    s.row_style(5, xt.indented(1))
    book.save(os.path.join(out, "meta_002.xls"))


def bad(name, directives, cells):
    book = xt.Book()
    s = book.sheet("-1")
    for d in directives:
        s.directive(*d)
    s.write(0, 0, "Форма")
    for r, c, text in cells:
        s.write(r, c, text)
    book.save(os.path.join(out, "bad_%s.xls" % name))


forms()
single()
meta()
bad("number", [], [(2, 2, marker("UF_X1"))])
bad("group", [("GROUPS_COUNT", 1), ("GROUP", 2)], [(1, 0, marker("UF_1"))])
bad("total", [("GROUPS_COUNT", 1), ("GROUP", 1), ("TOTAL", 1)], [(1, 0, marker("UF_1"))])
bad("body", [("GROUPS_COUNT", 1), ("GROUP", 1), ("BODY", 1)], [(1, 0, marker("UF_1"))])
bad("formula", [], [(1, 3, marker(cell("A", "F", 1, "UF_1+XYZ")))])
bad("function", [], [(1, 3, marker(cell("A", "F", 1, "ACC(X)*2")))])
bad("gaprow", [("GROUPS_COUNT", 1), ("GROUP", 1), ("BODY", Row(1)), ("TOTALS_COUNT", 1), ("TOTAL", 1),
               ("BODY", Row(3))], [(1, 0, marker("UF_1")), (2, 1, marker("UF_2")), (3, 0, marker("AF_1=UF_1"))])
