"""A printed form with a page break, written with xlwt: a title over two
columns, the column titles, then 150 lines of indicators; the sheet's
horizontal page break makes "Показатель 24" start page 2."""
import sys

import xlwt

book = xlwt.Workbook(encoding="utf-8")
ws = book.add_sheet("1")
thin = xlwt.easyxf("borders: left thin, right thin, top thin, bottom thin")
bold = xlwt.easyxf("font: bold on; align: horiz center")
ws.col(0).width = 256 * 40
ws.col(1).width = 256 * 10
ws.col(2).width = 256 * 16
ws.write_merge(0, 0, 0, 2, "Отчет о движении денежных средств", bold)
for c, text in enumerate(["Наименование показателя", "Код строки", "Сумма"]):
    ws.write(1, c, text, thin)
for i in range(150):
    ws.write(2 + i, 0, "Показатель %d" % (i + 1), thin)
    ws.write(2 + i, 1, "%03d" % (i + 1), thin)
    ws.write(2 + i, 2, "%d,00" % ((i + 1) * 100), thin)
ws.horz_page_breaks = [(25, 0, 255)]
book.save(sys.argv[1])
