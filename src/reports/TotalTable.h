#pragma once
// The consolidated table: a table template ("s_" + report code + "_" +
// version + "_" + title + ".xls") filled with the stored reports of an
// institution's subordinates, one row per institution, kind of support,
// type and line (or record of a multi-row report).
//
// Per data sheet the template holds directive rows "#NAME=value" from row 1
// down, then the title row T and the marker row T+1 with one column code per
// cell; the rows are written from T+1 down. The directives:
//   #INPUT_RANGE=s,r1,r2   sheet and rows of the report's own template that
//                          the line scan reads (1,1,0; r2 0: the last row)
//   #INPUT_STRS=c1,c2,...  its columns of line code, name, further codes
//   #INPUT_SUMS=n1,n2,...  the stored columns that become SUM1, SUM2, ...
//                          (n floats of column n, -n integers)
//   #NUM_GROUP=n           only the records of group n (0: all)
//   #DATARANGE=NAME        the workbook name set over the filled table (SRC)
//   #EMPTY=n               rows whose sums are all 0: 0 skipped, 2 written
//                          and overwritten by the next row, else kept
//   #NEXT_DATASHEET=n      the sheet (from 1) filled next; 0 ends
#include <QDate>
#include <QList>
#include <QString>

namespace qyv {
class TXLSFile;
}

// Column letters of a column number from 1: 1 "A", 26 "Z", 27 "AA".
QString ColumnLetters(int Col);

// The directives of one sheet, with their defaults.
struct TTableDirectives {
  QList<int> InputRange{1, 1, 0};
  QList<int> InputStrs{1, 1, 1};
  QList<int> InputSums;
  int NumGroup = 0;
  QString DataRange = QStringLiteral("SRC");
  int Empty = 0;
  int NextDataSheet = 0;

  // One directive row's text; names other than the above are ignored.
  void Read(const QString& Text);
};

// Fills the sheet chain of the opened template Book from sheet 1 with the
// subordinates' reports of ReportId at Period below OrganizationId (its
// own excluded), reporting progress through TUtils::Progress. Leaves the
// line directory (TEMPFORMMETA, TEMPFORMSTRS) filled for the report. False
// with the reason in *Error when the template or the data cannot be read
// or written.
bool FillTotalTable(qyv::TXLSFile& Book, qint64 ReportId, qint64 OrganizationId, const QDate& Period,
                    QString* Error);
