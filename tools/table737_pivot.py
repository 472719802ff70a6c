#!/usr/bin/python3
"""Makes the shipped consolidated table of 0503737,
templates/s_03737_001_Исполнение плана по учреждениям.xls: its data sheet
"Данные" (directives, titles, the marker row, the workbook name SRC over
them) is written with xlwt, then LibreOffice adds on the sheet "Сводная" a
pivot table over that range (its cache in the storage _SX_DB_CUR) and saves
the workbook. xlwt writes no pivot tables, so this runs by hand (it needs
python3-uno and libreoffice-calc-nogui) and the result is committed; the
build copies it into the program folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlstemplate as xt  # noqa: E402
from calcoffice import office, prop  # noqa: E402

import uno  # noqa: E402
from com.sun.star.sheet.DataPilotFieldOrientation import COLUMN, DATA, ROW  # noqa: E402
from com.sun.star.sheet.GeneralFunction import SUM  # noqa: E402
from com.sun.star.table import CellAddress, CellRangeAddress  # noqa: E402

NAME = "s_03737_001_Исполнение плана по учреждениям.xls"
COLUMNS = [
    ("Учреждение", "ORGNAME", 9000), ("Тип учреждения", "ORGTYPE", 3500), ("Вид ФО", "FIN", 2000),
    ("Код строки", "CODE_STR", 2500), ("Код по БК", "CODE_STR_DOP", 2500), ("Показатель", "NAME_STR", 9000),
    ("Утверждено", "SUM1", 3800), ("Через лицевые счета", "SUM2", 3800), ("Через банковские счета", "SUM3", 3800),
    ("Через кассу", "SUM4", 3800), ("Некассовые операции", "SUM5", 3800), ("Исполнено итого", "SUM6", 3800),
    ("Неисполнено", "SUM7", 3800), ("Сверка итога", "FRML=H[ROW]+I[ROW]+J[ROW]+K[ROW]-L[ROW]", 3000),
]
DIRECTIVES = [("INPUT_RANGE", 1, 1, 0), ("INPUT_STRS", 3, 1, 4), ("INPUT_SUMS", 5, 6, 7, 8, 9, 10, 11),
              ("DATARANGE", "SRC"), ("EMPTY", 0)]


def base(path):
    book = xt.Book()
    s = book.sheet("Данные")
    for name, *values in DIRECTIVES:
        s.directive(name, *values)
    for c, (heading, code, width) in enumerate(COLUMNS):
        s.write(0, c, heading, xt.HEAD)
        s.write(1, c, code)
        s.width(c, width)
    s.height(0, 600)
    # the data range: the titles and the marker row; the filled table widens it
    book.define_name("SRC", s, 0, 1, 0, len(COLUMNS) - 1)
    p = book.sheet("Сводная")
    p.write(0, 0, "Исполнение плана финансово-хозяйственной деятельности по учреждениям", xt.style(bold=True))
    p.write(1, 0, "Сводная таблица строится по данным листа \"Данные\" (область SRC); обновите ее после открытия",
            xt.style(italic=True))
    p.width(0, 9000)
    book.save(path)


out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "templates", NAME)
with office("qyvtable") as (desktop, work):
    first = os.path.join(work, "base.xls")
    base(first)
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(first), "_blank", 0, (prop("Hidden", True),))
    title = len(DIRECTIVES)  # 0-based row of the titles; the marker row follows
    tables = doc.Sheets.getByIndex(1).DataPilotTables
    desc = tables.createDataPilotDescriptor()
    src = CellRangeAddress()
    src.Sheet, src.StartColumn, src.StartRow, src.EndColumn, src.EndRow = 0, 0, title, len(COLUMNS) - 1, title + 1
    desc.SourceRange = src
    fields = desc.DataPilotFields
    fields.getByIndex(0).Orientation = ROW     # the institution
    fields.getByIndex(2).Orientation = COLUMN  # the kind of support
    fields.getByIndex(3).Orientation = ROW     # the line
    for i in (6, 11):                          # planned and executed
        f = fields.getByIndex(i)
        f.Orientation = DATA
        f.Function = SUM
    tables.insertNewByName("Исполнение", CellAddress(1, 0, 3), desc)
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out)), (prop("FilterName", "MS Excel 97"),))
    doc.close(True)
