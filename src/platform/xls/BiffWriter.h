#pragma once
// Writes BIFF8 workbook streams: a new workbook, and a sheet put into an
// existing workbook stream with every other record and sheet kept.
#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "platform/xls/CompoundWriter.h"
#include "platform/xls/Workbook.h"

namespace qyv::xls {

// A cell format to write: the font and the format with their colours (the
// writer finds the colour indexes and the font and format numbers), and the
// number format text.
struct Style {
  Font font;
  CellFormat format;
  QString numberFormat = QStringLiteral("General");
  bool operator==(const Style& o) const;
};

// A sheet to write. Rows and columns from 0.
struct SheetData {
  QString name;
  struct Value {
    enum Kind : std::uint8_t { Blank, Number, Text };
    int row = 0, col = 0;
    int style = 0;  // index into styles
    Kind kind = Blank;
    double number = 0;
    QString text;
  };
  std::vector<Value> cells;  // by row, then column
  struct Row {
    int heightTwips = -1;  // -1: the default height
    bool hidden = false;
    int style = -1;  // the format of the row's empty cells, -1 none
  };
  std::map<int, Row> rows;
  struct Col {
    int width = -1;  // 1/256 of a digit, -1: the default width
    bool hidden = false;
    int style = -1;
  };
  std::vector<Col> cols;
  std::vector<Style> styles;  // style 0 is the format of the workbook's empty cells
  QList<MergedRange> merges;
  QList<int> horizontalPageBreaks;  // first rows of new pages
  PageSetup pageSetup;
  int defaultRowHeightTwips = 255;
};

// A workbook stream without sheets whose default cell format is `normal`.
QByteArray newWorkbookStream(const Style& normal);

// Puts the sheet into the workbook stream: in place of the sheet of that
// name (compared ignoring case) when there is one, else after the last
// sheet; it becomes the selected sheet. The other sheets keep their bytes
// but for the selection flags of their window and the stream positions
// their index records hold; fonts, formats, colours and strings are added
// to the workbook's own. False with the reason when the stream cannot be
// taken apart.
bool putSheet(QByteArray& stream, const SheetData& sheet, QString& error);

// Sheets put one after another into a workbook stream, as putSheet puts each
// in turn, with the stream taken apart once and written once by finish().
class WorkbookWriter {
 public:
  WorkbookWriter();
  ~WorkbookWriter();
  // False with the reason when the stream cannot be taken apart.
  bool open(const QByteArray& stream, QString& error);
  void put(const SheetData& sheet);
  // The stream with every sheet put; the stream as opened when none was.
  QByteArray finish();
  // The same stream as the data of `into`, the sheets written left where
  // they were made as its parts (see CompoundStream).
  void finish(CompoundStream& into);

 private:
  struct State;
  std::unique_ptr<State> d_;
};

// Changes to the sheets and names of a workbook stream read before, applied
// in their order by applyEdits.
struct WorkbookEdits {
  struct Op {
    enum Kind : std::uint8_t { Number, Text, Formula, DeleteRows };
    Kind kind = Number;
    int row = 0, col = 0;  // from 0
    int count = 0;         // rows to delete
    int xf = 15;           // the format of a new cell; a cell that exists keeps its own
    double number = 0;
    QString text;
    QByteArray tokens;  // compiled formula
  };
  std::map<int, std::vector<Op>> sheets;  // by the sheet's place among all sheets of the file
  struct Area {
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  };
  std::map<int, Area> names;  // by the name's place among the names, on the sheet it refers to
  int selected = -1;          // the sheet to select, by its place; -1 keeps the selection
};

// Applies the changes: cells are written or replaced (keeping their format),
// rows deleted with their cells, row records, merged areas and page breaks,
// the references of formulas and names below them moving up; a name's area
// set; a sheet selected. Every record it does not change stays as it was.
bool applyEdits(QByteArray& stream, const WorkbookEdits& edits, QString& error);

// A sheet name the workbook format takes: at most 31 characters, none of
// ":\/?*[]" (each becomes "_"), not empty.
QString sheetNameFor(const QString& name);

}  // namespace qyv::xls
