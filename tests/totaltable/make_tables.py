#!/usr/bin/python3
"""Writes the table template fixtures into the folder given.

s_05901_001_Ячейки по учреждениям.xls  the single-cell form 901: sheet 1
    with sums of floats and integers, a formula in column C and one past Z,
    zero rows overwritten (#EMPTY=2), a text far below, chained to sheet 2
    (integer sums, zero rows kept, its own name INTS)
s_05904_001_Записи.xls  the multi-row form 904: group 1 only, zero rows
    skipped, catalog codes, accounts, dates, parts of texts
s_05901_002_Старая.xls, s_09999_001_Чужая.xls  not listed: another version,
    a form not in the set
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def table(s, codes):
    for c, code in enumerate(codes):
        if code:
            s.write(0, c, "Заголовок %d" % (c + 1), xt.HEAD)
            s.write(1, c, code)


def cells_table(name):
    book = xt.Book()
    s = book.sheet("Данные")
    for d in [("INPUT_RANGE", 1, 1, 0), ("INPUT_STRS", 2, 1, 2), ("INPUT_SUMS", 3, 4, -3), ("EMPTY", 2),
              ("NEXT_DATASHEET", 2), ("DATARANGE", "SRC")]:
        s.directive(*d)
    codes = ["ORGNAME", "orgtype", "FRML=COLUMN([COL][ROW])", "FIN", "CODE_STR", "NAME_STR", "SUM1", "SUM2", "SUM3",
             "FRML=G[ROW]+H[ROW]"] + [""] * 17 + ["FRML=COLUMN([COL]1)"]
    table(s, codes)
    s.write(12, 0, "Текст под таблицей")
    book.define_name("SRC", s, 0, 1, 0, 9)
    t = book.sheet("Целые")
    for d in [("INPUT_SUMS", -3), ("EMPTY", 1), ("DATARANGE", "INTS")]:
        t.directive(*d)
    table(t, ["ORGNAME", "LAST(CODE_STR_DOP)", "CODE_STR_DOP(1,2,2)", "SUM1"])
    book.define_name("INTS", t, 0, 1, 0, 3)
    book.sheet("Итог").write(0, 0, "Сводная")
    book.save(os.path.join(out, name))


def records_table():
    book = xt.Book()
    s = book.sheet("Записи")
    for d in [("NUM_GROUP", 1), ("EMPTY", 0)]:
        s.directive(*d)
    table(s, ["ORGNAME", "ORGTYPE", "NUM_STR", "KOSGU", "LAST(CODE_STR)", "CODE_STR", "KBK(1,1,3)", "KBK", "ACCD",
              "ACCDF", "ACCC", "YEARZ", "KRDOCNUM", "KRDOCDATE", "DATE1", "SUM1", "SUM2", "STR1"])
    book.define_name("SRC", s, 0, 1, 0, 17)
    book.save(os.path.join(out, "s_05904_001_Записи.xls"))


cells_table("s_05901_001_Ячейки по учреждениям.xls")
cells_table("s_05901_002_Старая.xls")
cells_table("s_09999_001_Чужая.xls")
records_table()
