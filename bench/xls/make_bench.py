#!/usr/bin/python3
"""Writes a benchmark workbook: 20 sheets x 2,000 rows x 30 columns with
formats (fonts, fills, borders, number formats, indents), texts and numbers.

make_bench.py OUT.xls           every fifth column texts, 3,000 distinct
make_bench.py OUT.xls --texts   35% of the cells texts, 58% of those distinct
                                (the share a real set of filled forms has)

bench_xls --write-once writes the same cells (BenchXls.cpp: keep both alike)."""
import sys
import time

import xlwt

SHEETS, ROWS, COLS = 20, 2000, 30
PHRASE = ("Расходы на выплаты персоналу в целях обеспечения выполнения функций "
          "государственными органами, казенными учреждениями")


def kind(texts, r, c):
    """'t' text, 'i' whole number, 'f' fraction."""
    if texts:
        k = (r * COLS + c) % 20
        return "t" if k < 7 else "i" if k < 14 else "f"
    return "t" if c % 5 == 0 else "i" if c % 5 == 1 else "f"


def text_heavy(k):
    """The k-th text cell of the text-heavy workbook: most are met once."""
    if k % 50 < 29:
        if k % 3 == 0:
            return "%020d" % (k * 7919)
        return PHRASE[:6 + k % 37] + " " + str(k)
    return "Итого по разделу %d" % (k % 997)


def main():
    texts = "--texts" in sys.argv[2:]
    wb = xlwt.Workbook(encoding="utf-8")
    styles = []
    for i in range(12):
        st = xlwt.XFStyle()
        st.font = xlwt.Font()
        st.font.bold = i % 3 == 0
        st.font.italic = i % 4 == 1
        st.font.height = 180 + 20 * (i % 4)
        p = xlwt.Pattern()
        p.pattern = xlwt.Pattern.SOLID_PATTERN if i % 2 else xlwt.Pattern.NO_PATTERN
        p.pattern_fore_colour = 5 + i
        st.pattern = p
        b = xlwt.Borders()
        b.left = b.right = b.top = b.bottom = 1 + i % 2
        st.borders = b
        st.alignment = xlwt.Alignment()
        st.alignment.inde = i % 3
        st.alignment.wrap = i % 2
        st.num_format_str = ["General", "0.00", "#,##0.00", "0%"][i % 4]
        styles.append(st)

    # Each distinct text made once, as our side takes them from the grid.
    if texts:
        repeated = ["Итого по разделу %d" % n for n in range(997)]
        cell_texts = []
        for k in range(SHEETS * ROWS * COLS * 7 // 20):
            cell_texts.append(text_heavy(k) if k % 50 < 29 else repeated[k % 997])
    else:
        plain = [["Текст %d-%d" % (r, c) for c in range(COLS)] for r in range(500)]

    t0 = time.perf_counter()
    k = 0
    for s in range(SHEETS):
        ws = wb.add_sheet("Лист %d" % (s + 1), cell_overwrite_ok=True)
        for r in range(ROWS):
            row = ws.row(r)
            for c in range(COLS):
                st = styles[(r + c) % len(styles)]
                what = kind(texts, r, c)
                if what == "t":
                    if texts:
                        row.write(c, cell_texts[k], st)
                        k += 1
                    else:
                        row.write(c, plain[r % 500][c], st)
                elif what == "i":
                    row.write(c, r * 30 + c, st)  # integers: RK/MULRK
                else:
                    row.write(c, (r * 30 + c) * 1.01, st)
        ws.merge(0, 0, 0, 4)  # the cells it covers but the first become blanks in the default format
        ws.horz_page_breaks = [(500, 0, 255), (1000, 0, 255)]
    wb.save(sys.argv[1])
    print("%.6f" % (time.perf_counter() - t0))  # the seconds xlwt took to write it


main()
