#!/usr/bin/python3
"""Prints as JSON what an independent reader finds in a workbook: sheets,
cells with their formats, merges, row and column info, page breaks, the
resolved formats and the colour map."""
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)


def colour(idx):
    rgb = book.colour_map.get(idx)
    return list(rgb) if rgb else None


def font(i):
    f = book.font_list[i]
    return {"name": f.name, "height": f.height, "bold": bool(f.bold), "italic": bool(f.italic),
            "underline": f.underline_type, "strike": bool(f.struck_out), "colour": colour(f.colour_index)}


xfs = []
for x in book.xf_list:
    b, a, bg = x.border, x.alignment, x.background
    xfs.append({
        "font": font(x.font_index),
        "format": book.format_map[x.format_key].format_str if x.format_key in book.format_map else None,
        "halign": a.hor_align, "valign": a.vert_align, "wrap": bool(a.text_wrapped), "indent": a.indent_level,
        "borders": [b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style],
        "bcolours": [colour(b.left_colour_index), colour(b.right_colour_index), colour(b.top_colour_index),
                     colour(b.bottom_colour_index)],
        "pattern": bg.fill_pattern, "fore": colour(bg.pattern_colour_index),
    })

sheets = []
for sh in book.sheets():
    cells = []
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            kind = {1: "text", 2: "number", 3: "number", 4: "bool", 5: "error", 6: "blank"}[cell.ctype]
            value = cell.value
            if kind == "error":
                value = xlrd.error_text_from_code[value]
            elif kind == "bool":
                value = int(value)
            cells.append([r, c, kind, value, sh.cell_xf_index(r, c)])
    sheets.append({
        "name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols, "cells": cells,
        "merged": [list(m) for m in sh.merged_cells],
        "rows": {str(r): [i.height, bool(i.hidden), i.xf_index if i.has_default_xf_index else -1]
                 for r, i in sh.rowinfo_map.items()},
        "cols": {str(c): [i.width, bool(i.hidden), i.xf_index] for c, i in sh.colinfo_map.items()},
        "hbreaks": [b[0] for b in sh.horizontal_page_breaks],
    })

json.dump({"sheets": sheets, "xf": xfs}, sys.stdout, ensure_ascii=False)
