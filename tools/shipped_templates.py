#!/usr/bin/python3
"""Writes the report templates the program ships into the folder given
(the program folder's TEMPLATES/ at build time).

0503127_001.xls    budget execution: three dynamic groups (revenues,
                   expenses, sources) with hidden totals under static
                   "всего" lines whose formulas take the group totals
0503737_001.xls    execution of the plan of financial and economic
                   activity: single cells, one sheet per kind of support,
                   line and analytic codes read by the line scan
0503169D_001.xls   receivables and payables, in the layouts of 0503169 and
0503169K_001.xls   0503769: three dynamic groups by account (the second
0503769D_001.xls   with KOSGU, the third the overdue debts with their
0503769K_001.xls   dates), totals below each group

The consolidated table of 0503737 (s_03737_001_...xls) carries a pivot
table, which this writer cannot make: tools/table737_pivot.py makes it
and the result is kept in templates/.

Cell numbers: in single-cell forms line code * 10 + column number
(line 010, column 4 is UF_104); in groups a hundred per group.

Every form prints on A4 landscape, one page wide; the forms of several
sections start each section on a page of its own.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xlstemplate as xt  # noqa: E402
from xlstemplate import Row, cell, marker  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

CENTER = xt.xlwt.Alignment.HORZ_CENTER
SMALL = xt.style(height=160, halign=CENTER, borders=1)  # column numbers
NAME = xt.style(borders=1, wrap=True)
BOLDNAME = xt.style(bold=True, borders=1, wrap=True)
CODE = xt.style(borders=1, halign=CENTER)
BOLD = xt.style(bold=True)
NOTE = xt.style(italic=True)
TOTALNAME = xt.style(bold=True, borders=1)
SECTION = xt.style(bold=True, height=220)
TITLE = xt.style(bold=True, height=280, halign=CENTER, valign=xt.xlwt.Alignment.VERT_CENTER, wrap=True)


def col_letter(c):
    return chr(ord("A") + c)


def head(s, rows):
    """Column headings: (row1, row2, col1, col2, text) merges or single cells."""
    for r1, r2, c1, c2, text in rows:
        if (r1, c1) == (r2, c2):
            s.write(r1, c1, text, xt.HEAD)
        else:
            s.merge(r1, r2, c1, c2, text, xt.HEAD)


def signatures(s, row):
    # names and the telephone over several columns: a cell shows no more than its width
    s.write(row, 0, "Руководитель", BOLD)
    s.merge(row, row, 2, 4, marker(cell("C", "S", 90, "REKV_RUKFIO")))
    s.write(row + 1, 0, "Главный бухгалтер", BOLD)
    s.merge(row + 1, row + 1, 2, 4, marker(cell("C", "S", 91, "REKV_GLBUHFIO")))
    s.write(row + 2, 0, "Исполнитель")
    s.merge(row + 2, row + 2, 2, 4, marker(cell("C", "S", 92, "REKV_ISPFIO")))
    s.merge(row + 2, row + 2, 5, 6, marker(cell("C", "S", 93, "REKV_ISPTEL")))


def wide(s, row, last_col, text, st=xt.PLAIN):
    """A caption over the width of the form."""
    s.merge(row, row, 0, last_col, text, st)


def title(s, text, last_col, form):
    s.merge(0, 0, 0, last_col, text, TITLE)
    s.height(0, 700)
    s.write(1, 0, "на")
    s.write(1, 1, marker(cell("C", "S", 1), "FLD_PERIOD"))
    s.write(1, last_col - 1, "Форма по ОКУД")
    s.write(1, last_col, form, CODE)
    s.write(2, 0, "Учреждение")
    s.merge(2, 2, 1, last_col - 3, marker(cell("C", "S", 2), "FLD_ORG"))
    s.write(2, last_col - 1, "ИНН")
    s.write(2, last_col, marker(cell("C", "S", 3, "REKV_INN")), CODE)
    s.write(3, 0, "Главный распорядитель")
    s.merge(3, 3, 1, last_col - 3, marker(cell("C", "S", 4, "REKV_NAMEU")))
    s.write(3, last_col - 1, "Глава по БК")
    s.write(3, last_col, marker(cell("C", "S", 5, "REKV_GLBK")), CODE)
    s.merge(4, 4, 0, last_col - 3, "Периодичность: месячная, квартальная, годовая")


# ---------------------------------------------------------------------------
# 0503127: the groups hold the lines by budget classification code; each has
# a hidden total that the "всего" line above it reads with the "$" operand.

def form127():
    book = xt.Book()
    s = book.sheet("-1")
    title(s, "ОТЧЕТ ОБ ИСПОЛНЕНИИ БЮДЖЕТА ГЛАВНОГО РАСПОРЯДИТЕЛЯ, РАСПОРЯДИТЕЛЯ, ПОЛУЧАТЕЛЯ "
             "БЮДЖЕТНЫХ СРЕДСТВ, ГЛАВНОГО АДМИНИСТРАТОРА, АДМИНИСТРАТОРА ИСТОЧНИКОВ "
             "ФИНАНСИРОВАНИЯ ДЕФИЦИТА БЮДЖЕТА, ГЛАВНОГО АДМИНИСТРАТОРА, АДМИНИСТРАТОРА "
             "ДОХОДОВ БЮДЖЕТА", 10, "0503127")
    s.write(5, 0, "Единица измерения: руб.")

    def headings(r):
        head(s, [(r, r + 1, 0, 0, "Наименование показателя"), (r, r + 1, 1, 1, "Код строки"),
                 (r, r + 1, 2, 2, "Код по бюджетной классификации"),
                 (r, r + 1, 3, 3, "Утвержденные бюджетные назначения"),
                 (r, r + 1, 4, 4, "Лимиты бюджетных обязательств"),
                 (r, r, 5, 8, "Исполнено"), (r + 1, r + 1, 5, 5, "через финансовые органы"),
                 (r + 1, r + 1, 6, 6, "через банковские счета"),
                 (r + 1, r + 1, 7, 7, "некассовые операции"), (r + 1, r + 1, 8, 8, "итого"),
                 (r, r, 9, 10, "Неисполненные назначения"),
                 (r + 1, r + 1, 9, 9, "по ассигнованиям"), (r + 1, r + 1, 10, 10, "по лимитам бюджетных обязательств")])
        s.height(r + 1, 900)
        for c in range(11):
            s.write(r + 2, c, str(c + 1), SMALL)

    # Group g: base cell number b; its "всего" line above takes the totals.
    def section(row, g, b, code, name, first_item, limits):
        # the "всего" line: column totals of the group, then the sums of them
        s.write(row, 0, name, TOTALNAME)
        s.write(row, 1, code, CODE)
        s.write(row, 2, "x", CODE)
        a = 100 * g
        s.write(row, 3, marker(cell("A", "F", a + 1, "UF_%d$%d" % (b + 1, g))), xt.YELLOW)
        if limits:
            s.write(row, 4, marker(cell("A", "F", a + 2, "UF_%d$%d" % (b + 2, g))), xt.YELLOW)
        else:
            s.write(row, 4, "x", CODE)
        for k, c in enumerate((5, 6, 7)):
            s.write(row, c, marker(cell("A", "F", a + 3 + k, "UF_%d$%d" % (b + 3 + k, g))), xt.YELLOW)
        s.write(row, 8, marker(cell("A", "F", a + 6, "AF_%d+AF_%d+AF_%d" % (a + 3, a + 4, a + 5))), xt.YELLOW)
        s.write(row, 9, marker(cell("A", "F", a + 7, "AF_%d-AF_%d" % (a + 1, a + 6))), xt.YELLOW)
        if limits:
            s.write(row, 10, marker(cell("A", "F", a + 8, "AF_%d-AF_%d" % (a + 2, a + 6))), xt.YELLOW)
        else:
            s.write(row, 10, "x", CODE)
        # the group's body: one line per budget classification code
        body = row + 1
        s.write(body, 0, "", NAME)
        s.write(body, 1, code, CODE)
        s.write(body, 2, marker("S%s" % code, first_item, "FLD_KBK"), xt.INPUT)
        s.write(body, 3, marker(cell("U", "F", b + 1), "FLD_SUM1"), xt.INPUT)
        if limits:
            s.write(body, 4, marker(cell("U", "F", b + 2), "FLD_SUM2"), xt.INPUT)
        else:
            s.write(body, 4, "x", CODE)
        for k, c in enumerate((5, 6, 7)):
            s.write(body, c, marker(cell("U", "F", b + 3 + k), "FLD_SUM%d" % (3 + k)), xt.INPUT)
        executed = "UF_%d+UF_%d+UF_%d" % (b + 3, b + 4, b + 5)
        s.write(body, 8, marker(cell("A", "F", b + 6, executed), "FLD_SUM6"), xt.YELLOW)
        s.write(body, 9, marker(cell("A", "F", b + 7, "UF_%d-%s" % (b + 1, executed.replace("+", "-"))),
                                "FLD_SUM7"), xt.YELLOW)
        if limits:
            s.write(body, 10, marker(cell("A", "F", b + 8, "UF_%d-%s" % (b + 2, executed.replace("+", "-"))),
                                     "FLD_SUM8"), xt.YELLOW)
        else:
            s.write(body, 10, "x", CODE)
        s.write(body + 1, 0, "Итого по разделу")  # the hidden total line
        return body

    wide(s, 6, 10, "1. Доходы бюджета", SECTION)
    headings(7)
    b1 = section(10, 1, 10, "010", "Доходы бюджета - всего", cell("U", "S", 10), False)
    wide(s, 13, 10, "2. Расходы бюджета", SECTION)
    headings(14)
    b2 = section(17, 2, 20, "200", "Расходы бюджета - всего", cell("U", "S", 7), True)
    s.write(20, 0, "Результат исполнения бюджета (дефицит / профицит)", TOTALNAME)
    s.write(20, 1, "450", CODE)
    s.write(20, 2, "x", CODE)
    s.write(20, 3, marker(cell("A", "F", 401, "AF_101-AF_201")), xt.YELLOW)
    s.write(20, 8, marker(cell("A", "F", 406, "AF_106-AF_206")), xt.YELLOW)
    wide(s, 22, 10, "3. Источники финансирования дефицита бюджета", SECTION)
    headings(23)
    b3 = section(26, 3, 30, "500", "Источники финансирования дефицита бюджета - всего",
                 cell("U", "S", 30), False)
    s.page_break(13)
    s.page_break(22)
    s.page_setup(landscape=True, fit_width=1)
    signatures(s, 30)
    s.width(0, 12000)
    s.width(2, 6500)
    for c in range(3, 11):
        s.width(c, 4200)

    s.directive("GROUPS_COUNT", 3)
    for g, body in ((1, b1), (2, b2), (3, b3)):
        s.directive("GROUP", g)
        s.directive("SORT", "FLD_NUMGROUP", "FLD_KBK")
        s.directive("BODY", Row(body))
        s.directive("TOTALS_COUNT", 1)
        s.directive("TOTAL", 1)
        s.directive("COLS", "FLD_NUMGROUP")
        s.directive("HIDE", 1)
        s.directive("BODY", Row(body + 1))
    book.save(os.path.join(out, "0503127_001.xls"))


# ---------------------------------------------------------------------------
# 0503737: lines of revenues, expenses and their result; a "всего" line adds
# up the lines below it. Columns: A:B name, C line code, D analytic code
# (KOSGU or KVR), E planned, F-I executed by way of payment, J executed in
# all, K not executed.

FINS737 = [
    ("2", "Приносящая доход деятельность", "приносящая доход деятельность (собственные доходы учреждения)"),
    ("4", "Субсидия на гос. задание", "субсидия на финансовое обеспечение выполнения государственного задания"),
    ("5", "Субсидии на иные цели", "субсидии на иные цели"),
    ("6", "Капитальные вложения", "субсидии на цели осуществления капитальных вложений"),
    ("7", "Средства ОМС", "средства по обязательному медицинскому страхованию"),
]

LINES737 = [
    ("section", "1. Доходы учреждения"),
    ("total", "010", "Доходы - всего", "", ["030", "040", "050", "060", "090", "100"]),
    ("line", "030", "доходы от собственности", "120"),
    ("line", "040", "доходы от оказания услуг (работ), компенсаций затрат", "130"),
    ("line", "050", "штрафы, пени, неустойки, возмещения ущерба", "140"),
    ("line", "060", "безвозмездные денежные поступления", "150"),
    ("line", "090", "прочие доходы", "180"),
    ("line", "100", "доходы от операций с активами", "400"),
    ("section", "2. Расходы учреждения"),
    ("total", "200", "Расходы - всего", "", ["210", "220", "230", "240", "250", "260"]),
    ("line", "210", "расходы на выплаты персоналу", "110"),
    ("line", "220", "закупка товаров, работ и услуг", "240"),
    ("line", "230", "социальное обеспечение и иные выплаты населению", "300"),
    ("line", "240", "уплата налогов, сборов и иных платежей", "850"),
    ("line", "250", "капитальные вложения в объекты недвижимого имущества", "400"),
    ("line", "260", "прочие расходы", "800"),
    ("result", "450", "Результат исполнения (дефицит / профицит)", "010", "200"),
    ("section", "3. Источники финансирования дефицита средств"),
    ("sources", "500", "Источники финансирования дефицита средств - всего", "450"),
]


def form737():
    book = xt.Book()
    for fin, short, long_name in FINS737:
        s = book.sheet("%s;%s" % (fin, short))
        title(s, "ОТЧЕТ ОБ ИСПОЛНЕНИИ УЧРЕЖДЕНИЕМ ПЛАНА ЕГО ФИНАНСОВО-ХОЗЯЙСТВЕННОЙ ДЕЯТЕЛЬНОСТИ",
              10, "0503737")
        s.merge(5, 5, 0, 1, "Вид финансового обеспечения (деятельности)")
        s.merge(5, 5, 2, 8, long_name, BOLD)
        s.write(5, 10, fin, CODE)
        s.write(6, 0, "Единица измерения: руб.")
        head(s, [(7, 8, 0, 1, "Наименование показателя"), (7, 8, 2, 2, "Код строки"),
                 (7, 8, 3, 3, "Код по бюджетной классификации"),
                 (7, 8, 4, 4, "Утверждено плановых назначений"),
                 (7, 7, 5, 9, "Исполнено плановых назначений"),
                 (8, 8, 5, 5, "через лицевые счета"), (8, 8, 6, 6, "через банковские счета"),
                 (8, 8, 7, 7, "через кассу учреждения"), (8, 8, 8, 8, "некассовыми операциями"),
                 (8, 8, 9, 9, "итого"), (7, 8, 10, 10, "Неисполнено плановых назначений")])
        s.height(8, 900)
        s.merge(9, 9, 0, 1, "1", SMALL)
        for c in range(2, 11):
            s.write(9, c, str(c), SMALL)
        row = 10
        for item in LINES737:
            kind = item[0]
            if kind == "section":
                s.merge(row, row, 0, 10, item[1], SECTION)
                row += 1
                continue
            code, name = item[1], item[2]
            n = int(code)
            s.merge(row, row, 0, 1, name, BOLDNAME if kind != "line" else xt.indented(1))
            s.write(row, 2, code, CODE)
            s.write(row, 3, item[3] if kind == "line" else "x", CODE)
            for g in range(4, 11):
                c = g  # column number of the form = grid column (A:B is column 1)
                idx = n * 10 + g
                if kind == "line":
                    if g <= 8:
                        s.write(row, c, marker(cell("U", "F", idx)), xt.INPUT)
                    elif g == 9:
                        f = "+".join("UF_%d" % (n * 10 + k) for k in range(5, 9))
                        s.write(row, c, marker(cell("A", "F", idx, f)), xt.YELLOW)
                    else:
                        f = "UF_%d-AF_%d" % (n * 10 + 4, n * 10 + 9)
                        s.write(row, c, marker(cell("A", "F", idx, f)), xt.YELLOW)
                elif kind == "total":
                    if g <= 8:
                        f = "+".join("UF_%d" % (int(d) * 10 + g) for d in item[4])
                    elif g == 9:
                        f = "+".join("AF_%d" % (n * 10 + k) for k in range(5, 9))
                    else:
                        f = "AF_%d-AF_%d" % (n * 10 + 4, n * 10 + 9)
                    s.write(row, c, marker(cell("A", "F", idx, f)), xt.YELLOW)
                elif kind == "result":
                    if g == 10:
                        s.write(row, c, "x", CODE)
                        continue
                    f = "AF_%d-AF_%d" % (int(item[3]) * 10 + g, int(item[4]) * 10 + g)
                    s.write(row, c, marker(cell("A", "F", idx, f)), xt.YELLOW)
                else:  # sources: the result with the opposite sign
                    if g == 10:
                        s.write(row, c, "x", CODE)
                        continue
                    f = "0-AF_%d" % (int(item[3]) * 10 + g)
                    s.write(row, c, marker(cell("A", "F", idx, f)), xt.YELLOW)
            row += 1
        signatures(s, row + 2)
        s.page_setup(landscape=True, fit_width=1)
        s.width(0, 9000)
        s.width(1, 3000)
        s.width(3, 3600)
        for c in range(4, 11):
            s.width(c, 4000)
    book.save(os.path.join(out, "0503737_001.xls"))


# ---------------------------------------------------------------------------
# 0503169 / 0503769: debts by account. Group 1 by account, group 2 by
# account and KOSGU, group 3 the overdue debts with their dates; a total
# line below each group.

SUMS769 = [  # grid column, attribute, heading (the column number of the form is the grid column + 1)
    (2, "FLD_SUM8", "всего"), (3, "FLD_SUM9", "из них долгосрочная"),
    (4, "FLD_SUM3", "увеличение"), (5, "FLD_SUM4", "в т.ч. неденежные расчеты"),
    (6, "FLD_SUM5", "уменьшение"), (7, "FLD_SUM6", "в т.ч. неденежные расчеты"),
    (8, "FLD_SUM1", "всего"), (9, "FLD_SUM2", "долгосрочная"), (10, "FLD_SUM7", "просроченная"),
    (11, "FLD_SUM12", "всего"), (12, "FLD_SUM13", "долгосрочная"), (13, "FLD_SUM14", "просроченная"),
]
FINS769 = [(fin, short) for fin, short, _ in FINS737]


def debts(file_name, form, kind, sheets, subtype_text):
    book = xt.Book()
    debt = "ДЕБИТОРСКОЙ" if kind == "D" else "КРЕДИТОРСКОЙ"
    for sheet in sheets:
        s = book.sheet(sheet)
        title(s, "СВЕДЕНИЯ ПО %s ЗАДОЛЖЕННОСТИ" % debt, 13, form)
        wide(s, 5, 5, subtype_text)
        wide(s, 6, 5, "Вид задолженности: " + ("дебиторская" if kind == "D" else "кредиторская"))
        wide(s, 7, 5, "Единица измерения: руб.")

        def headings(r, second):
            head(s, [(r, r + 1, 0, 0, "Номер (код) счета бюджетного учета"), (r, r + 1, 1, 1, second),
                     (r, r, 2, 3, "Сумма задолженности на начало года"),
                     (r, r, 4, 7, "Изменение задолженности"),
                     (r, r, 8, 10, "Сумма задолженности на конец отчетного периода"),
                     (r, r, 11, 13, "На конец аналогичного периода прошлого финансового года")]
                 + [(r + 1, r + 1, c, c, h) for c, _, h in SUMS769])
            s.height(r, 500)
            s.height(r + 1, 900)
            for c in range(14):
                s.write(r + 2, c, str(c + 1), SMALL)

        def group(row, base, with_kosgu):
            s.write(row, 0, marker(cell("U", "S", base + 1), "FLD_ACCD"), xt.INPUT)
            if with_kosgu:
                s.write(row, 1, marker(cell("U", "S", base + 2), "FLD_KOSGU"), xt.INPUT)
            else:
                s.write(row, 1, "", xt.INPUT)
            s.write(row + 1, 0, "Итого", TOTALNAME)
            s.write(row + 1, 1, "", TOTALNAME)
            for c, attrib, _ in SUMS769:
                n = base + c + 1
                if attrib == "FLD_SUM1":  # the end of the period: start + increase - decrease
                    f = "UF_%d+UF_%d-UF_%d" % (base + 3, base + 5, base + 7)
                    s.write(row, c, marker(cell("A", "F", n, f), attrib), xt.YELLOW)
                    s.write(row + 1, c, marker(cell("A", "F", base + 50 + c, f)), xt.YELLOW)
                else:
                    s.write(row, c, marker(cell("U", "F", n), attrib), xt.INPUT)
                    s.write(row + 1, c, marker(cell("A", "F", base + 50 + c, "UF_%d" % n)), xt.YELLOW)

        wide(s, 8, 13, "1. Сведения о задолженности по счетам бюджетного учета", SECTION)
        headings(9, "")
        group(12, 100, False)
        wide(s, 15, 13, "2. Сведения о задолженности в разрезе кодов КОСГУ", SECTION)
        headings(16, "Код КОСГУ")
        group(19, 200, True)
        wide(s, 22, 13, "3. Сведения о просроченной задолженности", SECTION)
        head(s, [(23, 23, 0, 0, "Номер (код) счета бюджетного учета"), (23, 23, 2, 2, "Сумма"),
                 (23, 23, 3, 3, "Дата возникновения"), (23, 23, 4, 4, "Причины образования")])
        s.write(24, 0, marker(cell("U", "S", 301), "FLD_ACCD"), xt.INPUT)
        s.write(24, 2, marker(cell("U", "F", 303), "FLD_SUM1"), xt.INPUT)
        s.write(24, 3, marker(cell("U", "S", 304), "FLD_DATE1"), xt.INPUT)
        s.write(24, 4, marker(cell("U", "S", 305), "FLD_STR1"), xt.INPUT)
        s.write(25, 0, "Итого", TOTALNAME)
        s.write(25, 2, marker(cell("A", "F", 353, "UF_303")), xt.YELLOW)
        s.page_break(15)
        s.page_break(22)
        s.page_setup(landscape=True, fit_width=1)
        signatures(s, 27)
        s.height(23, 500)
        s.width(0, 7500)
        for c in range(2, 14):
            s.width(c, 4500 if c == 4 else 4000)

        s.directive("REPORTSUBCODE", kind)
        s.directive("GROUPS_COUNT", 3)
        for g, body, sort in ((1, 12, ["FLD_ACCD"]), (2, 19, ["FLD_ACCD", "FLD_KOSGU"]),
                              (3, 24, ["FLD_ACCD", "FLD_DATE1"])):
            s.directive("GROUP", g)
            s.directive("SORT", "FLD_NUMGROUP", *sort)
            s.directive("BODY", Row(body))
            s.directive("TOTALS_COUNT", 1)
            s.directive("TOTAL", 1)
            s.directive("COLS", "FLD_NUMGROUP")
            s.directive("BODY", Row(body + 1))
    book.save(os.path.join(out, file_name))


form127()
form737()
debts("0503169D_001.xls", "0503169", "D", ["-1"], "Учреждение: казенное")
debts("0503169K_001.xls", "0503169", "K", ["-1"], "Учреждение: казенное")
debts("0503769D_001.xls", "0503769", "D", ["%s;%s" % f for f in FINS769], "Учреждение: бюджетное, автономное")
debts("0503769K_001.xls", "0503769", "K", ["%s;%s" % f for f in FINS769], "Учреждение: бюджетное, автономное")
