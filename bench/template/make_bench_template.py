#!/usr/bin/python3
"""Writes the benchmark template into the file given: 2,000 marked cells,
500 of them formulas, on 99 static rows and a group (a body row and a total
line). Formulas refer to the cells of their row, to an earlier and to a later
formula (a second pass), some to a column total ("$0") and five to a query."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xlstemplate as xt  # noqa: E402
from xlstemplate import Row, cell, marker  # noqa: E402

STATIC_ROWS = 99
INPUTS = 15  # per row
FIRST = 2    # first form row of the static rows

book = xt.Book()
s = book.sheet("-1")
body = FIRST + STATIC_ROWS
for d in [("GROUPS_COUNT", 1), ("GROUP", 1), ("SORT", "FLD_NUMGROUP"), ("BODY", Row(body)),
          ("TOTALS_COUNT", 1), ("TOTAL", 1), ("COLS", "FLD_NUMGROUP"), ("BODY", Row(body + 1))]:
    s.directive(*d)
s.merge(0, 0, 0, 20, "Форма для замера " + marker(cell("C", "S", 1), "FLD_ORG"), xt.TITLE)
s.write(1, 0, "Наименование", xt.HEAD)
for c in range(1, 21):
    s.write(1, c, "Графа %d" % c, xt.HEAD)

for r in range(STATIC_ROWS):
    row = FIRST + r
    u = r * INPUTS  # inputs u+1 .. u+15
    a = r * 5       # formulas a+1 .. a+5
    s.write(row, 0, "Показатель %d &S%03d;" % (r + 1, r + 1), xt.indented(r % 3))
    for k in range(INPUTS):
        s.write(row, 1 + k, marker(cell("U", "F", u + k + 1), "FLD_SUM%d" % (k % 14 + 1)), xt.INPUT)
    formulas = [
        "U%d+U%d*2-U%d" % (u + 1, u + 2, u + 3),
        "A%d/3+U%d" % (a + 1, u + 4),
        "A%d+U%d" % (a + 4, u + 5),  # a later cell: settles in the second pass
        "U%d*U%d" % (u + 6, u + 7),
    ]
    if r % 20 == 0:
        formulas.append("#SELECT MAX(ID) AS RES FROM REPORTS")
    elif r % 10 == 5:
        formulas.append("UF_%d$0" % (u + 8))
    else:
        formulas.append("A%d+A%d" % (a + 1, a + 2))
    for k, f in enumerate(formulas):
        s.write(row, 16 + k, marker(cell("A", "F", a + k + 1, f), "FLD_SUM%d" % (k + 1)), xt.YELLOW)

u = STATIC_ROWS * INPUTS
a = STATIC_ROWS * 5
attrs = ["FLD_SUM%d" % i for i in range(1, 15)] + ["FLD_STR1"]
s.write(body, 0, marker(cell("U", "S", u + 1), "FLD_STR1"), xt.INPUT)
for k in range(1, INPUTS):
    s.write(body, k, marker(cell("U", "F", u + k + 1), attrs[k - 1]), xt.INPUT)
for k in range(4):
    s.write(body, 16 + k, marker(cell("A", "F", a + k + 1, "U%d+U%d" % (u + k + 2, u + k + 3))), xt.YELLOW)
s.write(body + 1, 0, "Итого")
s.write(body + 1, 1, marker(cell("A", "F", a + 5, "U%d" % (u + 2)), "FLD_SUM1"), xt.YELLOW)
s.page_break(51)
book.save(sys.argv[1])
