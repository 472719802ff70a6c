#pragma once
// The report grid: cell texts and styles, merged cells, row heights, column
// widths, print settings with horizontal page breaks and a cursor. It works
// without a screen; TAdvStringGridView shows it. Columns and rows count
// from 0, cells are addressed (column, row) as the callers write them.
// Only cells that hold something are kept: a cell without properties of its
// own has its row's, else its column's, else the grid's default ones, so the
// memory and the work follow the used cells, not the grid's extent.
#include <QColor>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qyv {

struct TCellBorder {
  int Style = 0;  // the workbook's line styles: 0 none, 1 thin, 2 medium, 5 thick, 6 double ...
  QColor Color;   // invalid: black
  bool operator==(const TCellBorder&) const = default;
};

struct TCellProperties {
  QColor BrushColor;  // invalid: no fill
  QString FontName = QStringLiteral("Arial");
  double FontSize = 10.0;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  QColor FontColor;  // invalid: the window text colour
  Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignBottom;
  bool WordWrap = false;
  int Indent = 0;  // levels of three character widths
  TCellBorder Left, Right, Top, Bottom;
  bool FAutoFitHeight = false;
  // BrushColor and FontColor mark the cell on screen only (a computed or a
  // checked cell): a print without colours leaves them out.
  bool ScreenColors = false;

  void Assign(const TCellProperties& Source) { *this = Source; }
  bool operator==(const TCellProperties&) const = default;
};

struct TPrintSettings {
  // Margins in tenths of a millimetre: HeaderSize above the grid, FooterSize below it.
  int LeftSize = 191, RightSize = 191, HeaderSize = 254, FooterSize = 254;
  bool Landscape = false;
  int PaperSize = 9;
  int PrintScale = 100;
  // Printed as small as it takes to fit FitWidth pages across and
  // FitHeight pages down (0: as many as needed), PrintScale aside.
  bool FitToPage = false;
  int FitWidth = 1, FitHeight = 1;
  bool Centered = false;
  // Rows printed atop every page after the one they stand on; -1 when none.
  int RepeatFirstRow = -1, RepeatLastRow = -1;
  // The screen's marking colours (ScreenColors of a cell) are printed too.
  bool Colored = false;
  enum class TPageNumberPosition { None, TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };
  QString PagePrefix;
  TPageNumberPosition PageNumbers = TPageNumberPosition::None;
  QString PageNumSep;
  // Rows that start a new page; the grid never moves them itself.
  QList<int> PageBreaks;
};

// A number by a format "%.Nf" or "%.Nn" (thousand separators), with the
// program's fixed separators.
QString FormatFloat(const QString& Format, double Value);

class TAdvStringGrid : public QObject {
  Q_OBJECT
 public:
  explicit TAdvStringGrid(QObject* parent = nullptr);

  int ColCount() const { return colCount_; }
  void SetColCount(int Value);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int Value);

  QString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const QString& Value);  // outside the grid: ignored

  // A cell that shows a number (a sum, a count) rather than a text; whoever
  // writes the value says which, whatever the text looks like, so that a
  // code of digits ("010", a budget classification code) stays a text. The
  // mark stays when the text changes and goes with the row.
  bool IsNumberCell(int ACol, int ARow) const;
  void SetNumberCell(int ACol, int ARow, bool Value);

  // The properties of a cell; a cell outside the grid gives a scratch object.
  // The first gives the cell properties of its own to change.
  TCellProperties& GetCellProperties(int ACol, int ARow);
  const TCellProperties& CellProperties(int ACol, int ARow) const;
  void SetCellProperties(int ACol, int ARow, const TCellProperties& Value);
  // Properties of the cells of a row or a column that have none of their
  // own (null when there are none), and those of every other cell.
  void SetRowProperties(int ARow, const TCellProperties& Value);
  void SetColProperties(int ACol, const TCellProperties& Value);
  const TCellProperties* RowProperties(int ARow) const;
  const TCellProperties* ColProperties(int ACol) const;
  TCellProperties DefaultCellProperties;

  // The rows that hold something (texts, properties or a height), in order,
  // and the columns of a row whose cells hold a text or properties.
  std::vector<int> UsedRows() const;
  std::vector<int> UsedCols(int ARow) const;

  // Pixels; a hidden row or column has 0.
  int RowHeights(int ARow) const;
  void SetRowHeights(int ARow, int Value);
  int ColWidths(int ACol) const;
  void SetColWidths(int ACol, int Value);
  int DefaultRowHeight = 20;
  int DefaultColWidth = 64;

  // Merged areas: QRect(column, row, columns, rows).
  void MergeCells(int ACol, int ARow, int SpanX, int SpanY);
  bool IsMergedCell(int ACol, int ARow) const;  // part of a merged area
  bool IsBaseCell(int ACol, int ARow) const;    // top-left cell of a merged area
  QRect MergedArea(int ACol, int ARow) const;   // the area holding the cell, 1x1 when none
  const QList<QRect>& MergedCells() const { return merges_; }

  // Inserting rows inside a merged area makes it taller, above it moves it
  // down; removing rows shrinks or moves it, and drops it once it is a
  // single cell. Page breaks are left where they are (ShiftPageBreaks).
  void InsertRows(int ARow, int Count);
  void RemoveRows(int ARow, int Count);
  // Clears texts, properties, merges and sizes; keeps the print settings
  // and the numbers of rows and columns.
  void Clear();

  // Copies the texts, number marks, properties and height of a row of another grid.
  void CopyRowFrom(const TAdvStringGrid& Source, int SourceRow, int DestRow);

  // Cursor. Setting Row asks OnRowChanging first (when assigned).
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool SetRow(int Value);
  void SetCol(int Value);
  void FocusCell(int ACol, int ARow);
  std::function<void(int OldRow, int NewRow, bool& Allow)> OnRowChanging;
  bool EditMode = false;

  // "%.2f" or "%.2n" (with thousand separators); the fixed separators apply.
  QString FloatFormat = QStringLiteral("%.2f");
  QString FormatFloat(double Value) const;
  double Floats(int ACol, int ARow) const;  // 0 when the text is no number
  void SetFloats(int ACol, int ARow, double Value) { SetCells(ACol, ARow, FormatFloat(Value)); }

  TPrintSettings PrintSettings;

  // Many changes as one: views refresh once at EndUpdate.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

 signals:
  void cellsChanged(int firstRow, int lastRow);  // texts or properties
  void layoutChanged();                          // rows, columns, sizes or merges
  void cursorChanged(int col, int row);

 private:
  struct CellData {
    int col = 0;
    QString text;
    std::optional<TCellProperties> props;
    bool number = false;
  };
  struct RowData {
    std::vector<CellData> cells;  // by column
    int height = -1;              // -1: the default height
    std::optional<TCellProperties> props;
  };
  bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < colCount_ && r < rowCount_; }
  void touchCells(int r1, int r2);
  void touchLayout();
  const CellData* findCell(int c, int r) const;
  CellData& cellAt(int c, int r);  // creates the cell
  // The properties a cell of the row takes when it has none of its own.
  const TCellProperties& fallback(const RowData* row, int c) const;
  void moveRows(int from, int by);  // rows from `from` on move by `by`

  std::map<int, RowData> rows_;  // only the rows that hold something
  int rowCount_ = 0;
  std::vector<int> colWidths_;
  std::vector<std::optional<TCellProperties>> colProps_;
  int colCount_ = 0;
  QList<QRect> merges_;
  int row_ = 0;
  int col_ = 0;
  int updating_ = 0;
  bool pendingLayout_ = false;
  bool pendingCells_ = false;
  TCellProperties scratch_;
};

}  // namespace qyv
