"""Report templates written with xlwt.

A template sheet starts with directive rows ("#NAME=value" in column A)
that describe its dynamic groups; the printed form follows, and its cells
may carry markers ("&UF_12=UF_1+UF_2;", "&US_3;FLD_KBK;") that declare the
input, formula and constant cells. Formula cells are painted yellow.

The form is laid out in data rows counted from 0, the first row after the
directives. Directive values name rows of the form with Row(n); they become
sheet rows (from 1) when the sheet is written, once the number of directive
rows is known, so a form can be laid out before its directives are complete.

    import xlstemplate as xt
    book = xt.Book()
    s = book.sheet("2;Приносящая доход деятельность")
    s.directive("GROUPS_COUNT", 1)
    s.directive("GROUP", 1)
    s.directive("BODY", xt.Row(4))
    s.write(4, 2, xt.marker(xt.cell("U", "F", 5), "FLD_SUM1"))
    s.write(6, 2, xt.marker(xt.cell("A", "F", 1, "UF_5$1")), xt.YELLOW)
    book.save("0503169_001.xls")
"""
import struct

import xlwt


class Row:
    """Data row n of the form, written as its sheet row number (from 1)."""

    def __init__(self, n):
        self.n = n


def marker(*items):
    """The marker of a cell: its items joined by ";", after "&", closed by ";"."""
    return "&" + ";".join(items) + ";"


def cell(kind, vtype, number, formula=None):
    """A cell item: kind "U" input, "A" formula, "C" constant; vtype "S", "I"
    or "F"; a formula (or a requisite name for a constant) after "="."""
    item = "%s%s_%s" % (kind, vtype, number)
    return item if formula is None else item + "=" + formula


def style(bold=False, italic=False, height=None, fill=None, colour=None, indent=0, wrap=False,
          halign=None, valign=None, borders=0, fmt=None, font=None, underline=0, strike=False):
    """An xlwt cell format; fill and colour are palette indexes (5 yellow).
    borders: one line style for all four sides, or ((left, right, top,
    bottom),) with ((left, right, top, bottom) colours) after it."""
    st = xlwt.XFStyle()
    f = xlwt.Font()
    if font:
        f.name = font
    f.bold = bold
    f.italic = italic
    if underline:
        f.underline = underline
    if strike:
        f.struck_out = True
    if height:
        f.height = height
    if colour is not None:
        f.colour_index = colour
    st.font = f
    al = xlwt.Alignment()
    if halign is not None:
        al.horz = halign
    if valign is not None:
        al.vert = valign
    al.wrap = 1 if wrap else 0
    al.inde = indent
    st.alignment = al
    if fill is not None:
        p = xlwt.Pattern()
        p.pattern = xlwt.Pattern.SOLID_PATTERN
        p.pattern_fore_colour = fill
        st.pattern = p
    if isinstance(borders, tuple):
        b = xlwt.Borders()
        b.left, b.right, b.top, b.bottom = borders[0]
        if len(borders) > 1:
            b.left_colour, b.right_colour, b.top_colour, b.bottom_colour = borders[1]
        st.borders = b
    elif borders:
        b = xlwt.Borders()
        b.left = b.right = b.top = b.bottom = borders
        st.borders = b
    if fmt:
        st.num_format_str = fmt
    return st


PLAIN = style()
YELLOW = style(fill=5, borders=1)  # formula cells
INPUT = style(borders=1)
HEAD = style(bold=True, wrap=True, halign=xlwt.Alignment.HORZ_CENTER, valign=xlwt.Alignment.VERT_CENTER,
             borders=1)
TITLE = style(bold=True, height=280, halign=xlwt.Alignment.HORZ_CENTER)


def name_record(text, formula):
    """A NAME record of a workbook's global part: the Latin name text over the
    formula tokens given (no options, no sheet of its own)."""
    raw = text.encode("latin-1")
    body = struct.pack("<HBBHHHBBBB", 0, 0, len(raw), len(formula), 0, 0, 0, 0, 0, 0) + b"\x00" + raw + formula
    return struct.pack("<HH", 0x0018, len(body)) + body


def indented(level):
    """A line-name format with the given indent level."""
    return style(indent=level, borders=1)


class Sheet:
    def __init__(self, ws):
        self.ws = ws  # the xlwt sheet, for what this class does not cover
        self._directives = []
        self._cells = []
        self._merges = []
        self._heights = {}
        self._row_styles = {}
        self._breaks = []

    def directive(self, name, *values):
        """A directive row "#NAME=v1,v2"; Row values become sheet rows."""
        self._directives.append((name, values))
        return self

    def write(self, row, col, value, st=PLAIN):
        self._cells.append((row, col, value, st))
        return self

    def merge(self, row1, row2, col1, col2, value, st=PLAIN):
        self._merges.append((row1, row2, col1, col2, value, st))
        return self

    def height(self, row, twips):
        self._heights[row] = twips
        return self

    def row_style(self, row, st):
        self._row_styles[row] = st
        return self

    def col_style(self, col, st):
        self.ws.col(col).set_style(st)
        return self

    def width(self, col, units):
        self.ws.col(col).width = units
        return self

    def page_setup(self, landscape=False, fit_width=None, fit_height=0, paper=9):
        """How the sheet prints: the orientation, the paper (9 A4) and, with
        fit_width, as small as it takes to fit that many pages across and
        fit_height pages down (0: as many as needed)."""
        self.ws.portrait = not landscape
        self.ws.paper_size_code = paper
        if fit_width is not None:
            self.ws.fit_num_pages = 1
            self.ws.fit_width_to_pages = fit_width
            self.ws.fit_height_to_pages = fit_height
        return self

    def page_break(self, row):
        """A new page starts at data row `row`."""
        self._breaks.append(row)
        return self

    @property
    def start_row(self):
        """Sheet row (from 1) of data row 0."""
        return len(self._directives) + 1

    def sheet_row(self, row):
        return row + self.start_row

    def _value(self, v):
        return str(self.sheet_row(v.n)) if isinstance(v, Row) else str(v)

    def _write(self):
        k = len(self._directives)
        for i, (name, values) in enumerate(self._directives):
            text = "#" + name
            if values:
                text += "=" + ",".join(self._value(v) for v in values)
            self.ws.write(i, 0, text)
        for row, st in self._row_styles.items():
            self.ws.row(row + k).set_style(st)
        for row, col, value, st in self._cells:
            self.ws.write(row + k, col, value, st)
        for row1, row2, col1, col2, value, st in self._merges:
            self.ws.write_merge(row1 + k, row2 + k, col1, col2, value, st)
        for row, twips in self._heights.items():
            self.ws.row(row + k).height_mismatch = True
            self.ws.row(row + k).height = twips
        if self._breaks:
            self.ws.horz_page_breaks = [(row + k, 0, 255) for row in self._breaks]


class Book:
    def __init__(self):
        self.wb = xlwt.Workbook(encoding="utf-8")
        self._sheets = []
        self._names = []

    def sheet(self, name):
        s = Sheet(self.wb.add_sheet(name))
        self._sheets.append(s)
        return s

    def define_name(self, name, sheet, row1, row2, col1, col2):
        """A workbook name over an area of a sheet; rows are data rows."""
        self._names.append((name, sheet, row1, row2, col1, col2))
        return self

    def _links(self, xlwt_links):
        # xlwt writes no defined names: the names go after its link table,
        # with the internal SUPBOOK and EXTERNSHEET they refer through.
        if not self._names:
            return xlwt_links()
        if xlwt_links():
            raise NotImplementedError("defined names beside cross-sheet formulas")
        sheets = [self._sheets.index(n[1]) for n in self._names]
        refs = sorted(set(sheets))
        out = xlwt.BIFFRecords.InternalReferenceSupBookRecord(len(self._sheets)).get()
        out += xlwt.BIFFRecords.ExternSheetRecord([(0, i, i) for i in refs]).get()
        for (name, sheet, row1, row2, col1, col2), i in zip(self._names, sheets):
            k = sheet.start_row - 1
            area = struct.pack("<BHHHHH", 0x3B, refs.index(i), row1 + k, row2 + k, col1, col2)  # absolute
            out += name_record(name, area)
        return out

    def save(self, path):
        for s in self._sheets:
            s._write()
        xlwt_links = self.wb._Workbook__all_links_rec
        self.wb._Workbook__all_links_rec = lambda: self._links(xlwt_links)
        self.wb.save(path)
