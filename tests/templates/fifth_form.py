#!/usr/bin/python3
"""Writes the template of the test form 0503900 into the folder given, the
way a shipped form's template is added: a function built on the shipped
generator's helpers (tools/shipped_templates.py) and tools/xlstemplate.py.

One sheet of single cells, as 0503737 lays them out: A:B name, C line code,
D analytic code, E planned, F executed; line 030 is 010 less 020.
"""
import os
import shutil
import sys
import tempfile

out = sys.argv[1]
tools = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, tools)

# the generator writes the shipped templates when it is loaded: into a scratch folder here
scratch = tempfile.mkdtemp()
sys.argv = [sys.argv[0], scratch]
try:
    import shipped_templates as st  # noqa: E402
finally:
    shutil.rmtree(scratch, ignore_errors=True)
xt = st.xt
marker, cell = st.marker, st.cell

LINES = [("line", "010", "Поступления"), ("line", "020", "Выбытия"), ("rest", "030", "Остаток")]


def form900():
    book = xt.Book()
    s = book.sheet("2;Приносящая доход деятельность")
    st.title(s, "СВЕДЕНИЯ ОБ ОСТАТКАХ (ПРОБНАЯ ФОРМА)", 5, "0503900")
    st.head(s, [(6, 6, 0, 1, "Наименование показателя"), (6, 6, 2, 2, "Код строки"),
                (6, 6, 3, 3, "Код аналитики"), (6, 6, 4, 4, "Утверждено"), (6, 6, 5, 5, "Исполнено")])
    row = 7
    for kind, code, name in LINES:
        n = int(code)
        s.merge(row, row, 0, 1, name, st.NAME)
        s.write(row, 2, code, st.CODE)
        s.write(row, 3, "x", st.CODE)
        for g in (4, 5):
            if kind == "line":
                s.write(row, g, marker(cell("U", "F", n * 10 + g)), xt.INPUT)
            else:
                s.write(row, g, marker(cell("A", "F", n * 10 + g, "UF_%d-UF_%d" % (100 + g, 200 + g))), xt.YELLOW)
        row += 1
    st.signatures(s, row + 2)
    s.page_setup(landscape=True, fit_width=1)
    s.width(0, 9000)
    book.save(os.path.join(out, "0503900_001.xls"))


os.makedirs(out, exist_ok=True)
form900()
