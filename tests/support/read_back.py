#!/usr/bin/python3
"""Prints as JSON what two independent readers find in the workbooks given:

  {file: {sheet: {"cells": {"row,col": [kind, value, format]},
                  "shown": [[text, ...], ...]}}}

"cells" is xlrd's view (kind "text" or "number", the value, the cell's number
format); "shown" is LibreOffice's: every sheet converted to CSV with the
contents as shown, in the Russian locale, row by row. LibreOffice runs once
for all files, in a profile of its own (so that runs side by side do not
meet), with a generous bound on its time.
"""
import csv
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

import xlrd

LOCALE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema"
 xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse">
<value>ru-RU</value></prop></item>
</oor:items>
"""
# CSV: comma, double quote, UTF-8, from line 1, contents as shown, every sheet
FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"


def xlrd_view(path):
    with open(os.devnull, "w") as quiet:  # its warnings would go into the JSON
        book = xlrd.open_workbook(path, formatting_info=True, logfile=quiet)
    sheets = {}
    for sh in book.sheets():
        cells = {}
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                if cell.ctype not in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER):
                    continue
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else None
                kind = "text" if cell.ctype == xlrd.XL_CELL_TEXT else "number"
                cells["%d,%d" % (r, c)] = [kind, cell.value, fmt]
        sheets[sh.name] = {"cells": cells, "shown": []}
    return sheets


def main():
    files = sys.argv[1:]
    out = {f: xlrd_view(f) for f in files}
    work = tempfile.mkdtemp(prefix="readback-")
    profile = os.path.join(work, "profile")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write(LOCALE)
    csvs = os.path.join(work, "csv")
    env = dict(os.environ, HOME=work)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                    "--convert-to", FILTER, "--outdir", csvs] + files,
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=True)
    for f in files:
        stem = os.path.splitext(os.path.basename(f))[0]
        for sheet in out[f]:
            path = os.path.join(csvs, "%s-%s.csv" % (stem, sheet))
            if not os.path.exists(path) and len(out[f]) == 1:
                matches = glob.glob(os.path.join(csvs, glob.escape(stem) + "*.csv"))
                path = matches[0] if matches else path
            with open(path, encoding="utf-8", newline="") as c:
                out[f][sheet]["shown"] = list(csv.reader(c))
    shutil.rmtree(work, ignore_errors=True)
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
