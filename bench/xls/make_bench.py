#!/usr/bin/python3
"""Writes the benchmark workbook: 20 sheets x 2,000 rows x 30 columns with
formats (fonts, fills, borders, number formats, indents), texts and numbers."""
import sys
import time

import xlwt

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
texts = [["Текст %d-%d" % (r, c) for c in range(30)] for r in range(500)]

t0 = time.perf_counter()
for s in range(20):
    ws = wb.add_sheet("Лист %d" % (s + 1), cell_overwrite_ok=True)
    for r in range(2000):
        row = ws.row(r)
        for c in range(30):
            st = styles[(r + c) % len(styles)]
            if c % 5 == 0:
                row.write(c, texts[r % 500][c], st)
            elif c % 5 == 1:
                row.write(c, r * 30 + c, st)  # integers: RK/MULRK
            else:
                row.write(c, (r * 30 + c) * 1.01, st)
    ws.merge(0, 0, 0, 4)
    ws.horz_page_breaks = [(500, 0, 255), (1000, 0, 255)]
wb.save(sys.argv[1])
print("%.6f" % (time.perf_counter() - t0))  # the seconds xlwt took to write it
