#!/usr/bin/python3
"""Writes the .xls fixtures of the workbook tests into the folder given.

forms.xls      report-like sheets: Cyrillic names, styles, palette, merges,
               row heights, hidden rows and columns, page setup, breaks,
               a shared-string table with CONTINUE records, MULRK runs
setup.json     the page settings this script set (the checking reader
               does not read them)
truncated.xls  forms.xls cut short
fatloop.xls    forms.xls whose directory chain points back at itself
biff5.xls      a compound file whose workbook stream starts with a BIFF5 BOF
overlap.xls    3,000 sheet entries that point at one sheet
encrypted.xls  a workbook stream behind a FILEPASS record
names3d.xls    defined names over several sheets, relative, wrapped and unions
dates.xls      dates before and after 1 March 1900
shuffled.xls   forms.xls with its sectors in another order, the streams scattered
halves.xls     forms.xls with the second half of its sectors first: streams in two runs
unordered.xls  cells out of order, one place written twice
merges.xls     a merged area reaching below the last row with cells
"""
import json
import os
import struct
import sys

import xlwt
from xlwt.CompoundDoc import XlsDoc

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from xlstemplate import name_record, style  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

wb = xlwt.Workbook(encoding="utf-8")
wb.set_colour_RGB(0x21, 0x12, 0x34, 0x56)  # a custom colour in place of palette entry 0x21

title = style(font="Times New Roman", bold=True, height=280, halign=xlwt.Alignment.HORZ_CENTER,
              valign=xlwt.Alignment.VERT_CENTER)
head = style(bold=True, wrap=True, halign=xlwt.Alignment.HORZ_CENTER, valign=xlwt.Alignment.VERT_TOP,
             borders=((1, 2, 5, 6), (8, 10, 12, 0x21)))
yellow = style(fill=5, borders=((1, 1, 1, 1),), fmt="#,##0.00")
custom = style(fill=0x21, colour=0x21, italic=True, underline=1, strike=True)
name1 = style(indent=1, borders=((1, 1, 1, 1),))
name2 = style(indent=2, halign=xlwt.Alignment.HORZ_LEFT, borders=((1, 1, 1, 1),))
money = style(fmt="0.00", halign=xlwt.Alignment.HORZ_RIGHT)
rowstyle = style(indent=3, fill=42)
colstyle = style(indent=4, fill=43)

ws = wb.add_sheet("2;Деятельность")
ws.write_merge(0, 0, 0, 5, "Отчет об исполнении &CS_1;", title)
ws.row(0).height_mismatch = True
ws.row(0).height = 600
ws.write(1, 0, "#GROUPS_COUNT=1")
for c, t in enumerate(["Наименование показателя", "Код строки", "Сумма", "Счет", "Прочее", "Итого"]):
    ws.write(2, c, t, head)
ws.write_merge(3, 4, 4, 5, "объединено", head)
ws.row(2).height_mismatch = True
ws.row(2).height = 900
for r in range(5, 40):
    ws.write(r, 0, "строка %d" % r, name1 if r % 2 else name2)
    ws.write(r, 1, "%03d" % (r * 10))
    # runs of small integers become MULRK records
    for c in range(2, 6):
        ws.write(r, c, r * 100 + c)
ws.write(40, 2, 1234567.891, yellow)
ws.write(40, 3, -0.5, money)
ws.write(40, 4, 10, yellow)
ws.write(40, 0, "в том числе:", name1)
ws.write(41, 0, "прочие расходы", name2)
ws.write(42, 0, "курсив", custom)
ws.write(42, 1, True)
ws.write(42, 2, False)
ws.row(42).set_cell_error(3, "#DIV/0!")
ws.write(42, 4, xlwt.Formula("C41+E41"))
ws.write(42, 5, 3.14159265358979)
ws.row(43).hidden = True
ws.write(43, 0, "скрытая строка")
ws.row(44).set_style(rowstyle)  # a row format and no cells in most of the row
ws.write(44, 7, "x")
ws.col(8).set_style(colstyle)
ws.col(8).width = 5000
ws.col(0).width = 12000
ws.col(6).hidden = True
ws.write_merge(45, 47, 0, 1, "три строки", head)
ws.write(46, 8, "в столбце")
ws.horz_page_breaks = [(20, 0, 255), (45, 0, 255)]
ws.left_margin = 0.3
ws.right_margin = 0.4
ws.top_margin = 0.5
ws.bottom_margin = 0.6
ws.header_margin = 0.2
ws.footer_margin = 0.25
ws.portrait = False
ws.paper_size_code = 9
ws.print_scaling = 85
ws.print_centered_horz = True

ws2 = wb.add_sheet("3;Субсидии")
long_ru = "Длинная строка " + "абвгдежзий" * 600  # 6015 characters, 12 KB
long_lat = "Latin text " + "0123456789" * 900
ws2.write(0, 0, long_ru)
ws2.write(1, 0, long_lat)
for r in range(2, 402):
    # many distinct strings push the shared-string table far past one record
    ws2.write(r, 0, "Показатель номер %d с пояснением" % r)
    ws2.write(r, 1, "K%05d" % r)
    ws2.write(r, 2, r * 1.25)
ws2.horz_page_breaks = [(100, 0, 255)]
ws2.fit_num_pages = 1
ws2.fit_width_to_pages = 1
ws2.fit_height_to_pages = 0
ws2.portrait = True
ws2.paper_size_code = 8
ws2.print_scaling = 100
ws2.print_centered_horz = False

wb.add_sheet("Пустой")

forms = os.path.join(out, "forms.xls")
wb.save(forms)

setup = {
    "2;Деятельность": {"left": 0.3, "right": 0.4, "top": 0.5, "bottom": 0.6, "header": 0.2, "footer": 0.25,
                       "portrait": False, "paper": 9, "scale": 85, "fit": False, "hcenter": True},
    "3;Субсидии": {"portrait": True, "paper": 8, "scale": 100, "fit": True, "fitWidth": 1, "fitHeight": 0,
                   "hcenter": False},
}
with open(os.path.join(out, "setup.json"), "w", encoding="utf-8") as f:
    json.dump(setup, f, ensure_ascii=False)

data = open(forms, "rb").read()
open(os.path.join(out, "truncated.xls"), "wb").write(data[: len(data) // 2])

# The directory's first sector points back at itself in the FAT.
shift = struct.unpack_from("<H", data, 0x1E)[0]
ssize = 1 << shift
first_dir = struct.unpack_from("<I", data, 0x30)[0]
fat0 = struct.unpack_from("<I", data, 0x4C)[0]
per = ssize // 4
fat_sector = fat0 if first_dir < per else struct.unpack_from("<I", data, 0x4C + 4 * (first_dir // per))[0]
pos = (fat_sector + 1) * ssize + 4 * (first_dir % per)
loop = bytearray(data)
struct.pack_into("<I", loop, pos, first_dir)
open(os.path.join(out, "fatloop.xls"), "wb").write(bytes(loop))

# BOF of version 0x0500 (BIFF5), then EOF.
biff5 = struct.pack("<HHHHHH", 0x0809, 8, 0x0500, 0x0005, 0x0DBB, 0x07CC) + struct.pack("<HH", 0x000A, 0)
XlsDoc().save(os.path.join(out, "biff5.xls"), biff5)

# 3,000 sheet entries that all point at one sheet of 2,000 numbers.
def rec(t, body):
    return struct.pack("<HH", t, len(body)) + body

bof_globals = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06))
bof_sheet = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06))
eof = rec(0x000A, b"")
count = 3000
name = b"\x01\x00S"  # one character, compressed
bound_len = 4 + 6 + len(name)
sheet_pos = len(bof_globals) + count * bound_len + len(eof)
globals_part = bof_globals + b"".join(rec(0x0085, struct.pack("<IBB", sheet_pos, 0, 0) + name) for _ in range(count)) + eof
cells = b"".join(rec(0x0203, struct.pack("<HHHd", r, 0, 15, float(r))) for r in range(2000))
XlsDoc().save(os.path.join(out, "overlap.xls"), globals_part + bof_sheet + cells + eof)


# An RC4-encrypted workbook: after FILEPASS the record bodies are ciphertext.
filepass = rec(0x002F, struct.pack("<HHH", 1, 1, 1) + bytes(range(48)))
noise = bytes((i * 151 + 7) % 256 for i in range(400))
XlsDoc().save(os.path.join(out, "encrypted.xls"), bof_globals + filepass + rec(0x00FC, noise) + eof)


# Names of a three-sheet workbook, written record by record.
def area3d(ixti, r1, r2, c1, c2):
    return struct.pack("<BHHHHH", 0x3B, ixti, r1, r2, c1, c2)


REL = 0xC000  # row and column relative
names = [
    ("SPAN", area3d(1, 1, 4, 0, 2)),                                  # Лист1:Лист3!$A$2:$C$5
    ("REL", area3d(0, 0xFFFD, 2, REL | 0x3FFF, REL | 1)),             # offsets -3..+2 rows, -1..+1 columns
    ("WRAP", struct.pack("<BH", 0x29, 12) + area3d(2, 0, 9, 1, 1) + b"\x15"),  # (Лист3!$B$1:$B$10)
    ("UNION", struct.pack("<BH", 0x29, 23) + area3d(0, 0, 0, 0, 0) + area3d(0, 5, 5, 5, 5) + b"\x10"),
]
ws_name = ["Лист1", "Лист2", "Лист3"]
xti = [(0, 0, 0), (0, 0, 2), (0, 2, 2)]
sheet_stream = bof_sheet + eof
head = bof_globals
tail = (rec(0x01AE, struct.pack("<HH", 3, 0x0401)) +
        rec(0x0017, struct.pack("<H", len(xti)) + b"".join(struct.pack("<HHH", *x) for x in xti)) +
        b"".join(name_record(n, f) for n, f in names) + eof)
bounds_len = sum(4 + 8 + 2 * len(n) for n in ws_name)
pos = len(head) + bounds_len + len(tail)
bounds = b""
for i, n in enumerate(ws_name):
    bounds += rec(0x0085, struct.pack("<IBBBB", pos + i * len(sheet_stream), 0, 0, len(n), 1) + n.encode("utf-16-le"))
XlsDoc().save(os.path.join(out, "names3d.xls"), head + bounds + tail + sheet_stream * 3)

wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Даты")
day = style(fmt="dd.mm.yyyy")
stamp = style(fmt="dd.mm.yyyy hh:mm")
for r, serial in enumerate([0, 1, 2, 59, 60, 61, 45000]):
    ws.write(r, 0, serial, day)
ws.write(7, 0, 2.75, stamp)
ws.write(8, 0, 60.5, stamp)
wb.save(os.path.join(out, "dates.xls"))


# forms.xls with every sector moved: chains that run backwards and jump about.
def shuffle_sectors(data, halves=False):
    ssize = 1 << struct.unpack_from("<H", data, 0x1E)[0]
    count = len(data) // ssize - 1
    order = list(range(count))
    if halves:
        order = order[count // 2:] + order[:count // 2]
    else:
        order = order[1::2][::-1] + order[0::2]  # odd sectors backwards, then the even ones
    new_pos = {old: new for new, old in enumerate(order)}
    def sector(i):
        return data[(i + 1) * ssize:(i + 2) * ssize]
    def moved(v):
        return new_pos.get(v, v)  # end of chain, free and FAT marks stay
    head = bytearray(data[:ssize])
    nfat = struct.unpack_from("<I", head, 0x2C)[0]
    fat_sectors = [struct.unpack_from("<I", head, 0x4C + 4 * i)[0] for i in range(min(nfat, 109))]
    assert nfat <= 109 and struct.unpack_from("<I", head, 0x44)[0] >= 0xFFFFFFFE
    for k in (0x30, 0x3C):  # directory and mini FAT starts
        struct.pack_into("<I", head, k, moved(struct.unpack_from("<I", head, k)[0]))
    for i, fs in enumerate(fat_sectors):
        struct.pack_into("<I", head, 0x4C + 4 * i, new_pos[fs])
    fat = []
    for fs in fat_sectors:
        fat += struct.unpack_from("<%dI" % (ssize // 4), sector(fs))
    dir_sectors = []
    s = struct.unpack_from("<I", data, 0x30)[0]
    while s < 0xFFFFFFF0:
        dir_sectors.append(s)
        s = fat[s]
    new_fat = [0xFFFFFFFF] * len(fat)
    for old, nxt in enumerate(fat[:count]):
        new_fat[new_pos[old]] = moved(nxt)
    body = [bytearray(sector(old)) for old in order]
    for i, fs in enumerate(fat_sectors):
        body[new_pos[fs]] = bytearray(struct.pack("<%dI" % (ssize // 4), *new_fat[i * ssize // 4:(i + 1) * ssize // 4]))
    for ds in dir_sectors:  # stream starts in the directory; small streams start in the mini FAT
        d = body[new_pos[ds]]
        for k in range(ssize // 128):
            e = k * 128
            size = struct.unpack_from("<I", d, e + 0x78)[0]
            if d[e + 0x42] == 5 or (d[e + 0x42] == 2 and size >= 4096):
                struct.pack_into("<I", d, e + 0x74, moved(struct.unpack_from("<I", d, e + 0x74)[0]))
    return bytes(head) + b"".join(bytes(b) for b in body)


open(os.path.join(out, "shuffled.xls"), "wb").write(shuffle_sectors(open(forms, "rb").read()))
open(os.path.join(out, "halves.xls"), "wb").write(shuffle_sectors(open(forms, "rb").read(), halves=True))

cells = [(5, 0, 1.0), (0, 0, 2.0), (5, 0, 3.0), (2, 3, 4.0), (0, 1, 5.0)]
XlsDoc().save(os.path.join(out, "unordered.xls"),
              bof_globals + rec(0x0085, struct.pack("<IBB", len(bof_globals) + 4 + 9 + len(eof), 0, 0) + b"\x01\x00S") +
              eof + bof_sheet + b"".join(rec(0x0203, struct.pack("<HHHd", r, c, 0, v)) for r, c, v in cells) + eof)

wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Объединения")
for r in range(17):
    for c in range(3):
        ws.write(r, c, "%d:%d" % (r, c))
ws._Worksheet__merged_ranges.append((9, 24, 0, 1))  # rows 10-25, no cells of its own below row 17
wb.save(os.path.join(out, "merges.xls"))
