// Stored-data conversions: sheets of some kinds of support merged into
// another, lines moved between paired reports or regrouped, accounts and
// operation types re-bound. They work through the data module inside the
// caller's transaction; the "All" forms own it when nobody else does.
#include "reports/Conversions.h"

#include <QDate>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/ShippedForms.h"
#include "core/Utils.h"
#include "platform/fb/Dataset.h"
#include "reports/DataRows.h"
#include "reports/FieldEntity.h"

using qyv::Variant;

namespace {

// Fixed report ids of forms the conversions name beside the shipped ones.
constexpr qint64 kRep67 = 67, kRep94 = 94, kRep95 = 95, kRep124 = 124;
using namespace ShippedForms;

double dayOf(const QDate& d) { return Variant::dayNumberOf(d); }

// What the running conversion has changed so far: the stored sheets (one
// institution, report, period, kind of support and type each) and the lines
// it rewrote or moved.
struct TConversionCount {
  int sheets = 0;
  int lines = 0;
};
TConversionCount gCount;

void counted(int lines) {
  if (lines <= 0) return;
  ++gCount.sheets;
  gCount.lines += lines;
}

// The data module's reason of a failure, or ours when it has none.
bool fail(const QString& text) {
  if (!text.isEmpty()) dmDB->SetLastError(text);
  return false;
}

// Header lists on "Alter1", a sheet's rows on "Alter2", both read inside the
// running transaction; the flag comes back at the end.
class Frame {
 public:
  Frame() : browse_(dmDB->BrowseInExecuteTransaction) { dmDB->BrowseInExecuteTransaction = true; }
  ~Frame() { dmDB->BrowseInExecuteTransaction = browse_; }

 private:
  bool browse_;
};

// Runs a browse on the pair and reads what it fetched; false when it failed.
bool browse(const QString& pair, const std::function<void()>& run, const std::function<void(const TDataRows&)>& read) {
  const TLinkedData linked(*dmDB, pair);
  dmDB->SetLastError(QString());
  run();
  qyv::fb::Dataset* ds = dmDB->LinkedDataSet();
  const bool ok = dmDB->GetLastError().isEmpty() && ds && ds->active();
  if (ok) read(TDatasetRows(*ds));
  return ok || fail(dmDB->GetLastError().isEmpty() ? QStringLiteral("Не удалось прочитать данные") : QString());
}

struct Header {
  qint64 head = 0, report = 0, fin = 0, org = 0;
  int orgType = 0;
  QDate period;
};

bool readHeaderRows(const std::function<void()>& run, QList<Header>& out) {
  return browse(QStringLiteral("Alter1"), run, [&out](const TDataRows& rows) {
    const int head = rows.ColumnIndex(QStringLiteral("HEADID")), report = rows.ColumnIndex(QStringLiteral("REPORTID")),
              fin = rows.ColumnIndex(QStringLiteral("FINID")), org = rows.ColumnIndex(QStringLiteral("ORGID")),
              type = rows.ColumnIndex(QStringLiteral("ORGTYPE")), period = rows.ColumnIndex(QStringLiteral("PERIOD"));
    for (int r = 0; r < rows.RowCount(); ++r)
      out.append({rows.Value(r, head).toInt64(), rows.Value(r, report).toInt64(), rows.Value(r, fin).toInt64(),
                  rows.Value(r, org).toInt64(), rows.Value(r, type).toInt(), rows.Value(r, period).toDate()});
  });
}

// The report's headers: of one institution in one period, or all of them.
bool reportHeaders(qint64 reportId, qint64 orgId, const QDate& period, QList<Header>& out) {
  return readHeaderRows(
      [&] {
        if (orgId != 0)
          dmDB->FormHeaders_GetFinOrgType(orgId, reportId, dayOf(period));
        else
          dmDB->FormHeaders_GetAll(QStringLiteral("REPORTID = :REPORTID"), {{"REPORTID", Variant(reportId)}});
      },
      out);
}

bool periodHeaders(const QString& where, const QDate& period, QList<Header>& out) {
  return readHeaderRows(
      [&] { dmDB->FormHeaders_GetAll(where + QStringLiteral(" and PERIOD = :PERIOD"), {{"PERIOD", Variant::fromDate(period)}}); },
      out);
}

// The column lists of a multi-row report. The lines are read with their
// group and line numbers also when the list lacks them: a line written back
// always carries both.
struct Columns {
  TFieldAttribEnumArray select, groupBy, read;
};

bool parseColumns(qint64 reportId, const char* field, TFieldAttribEnumArray& cols) {
  const QString text = dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), reportId, QString::fromLatin1(field), false).toString();
  QStringList bad;
  if (!StrToAttribArray(text, cols, &bad))
    return fail(QStringLiteral("Отчет %1: в списке столбцов %2 не известен столбец «%3»")
                    .arg(reportId)
                    .arg(QLatin1String(field), bad.first()));
  return true;
}

bool reportColumns(qint64 reportId, Columns& c) {
  if (!parseColumns(reportId, "SELECTCOLS", c.select) || !parseColumns(reportId, "GROUPBYCOLS", c.groupBy)) return false;
  if (c.select.empty()) return fail(QStringLiteral("Отчет %1: не задан список столбцов SELECTCOLS").arg(reportId));
  c.read = c.select;
  for (TFieldAttribEnum a : {FLD_NUMGROUP, FLD_NUMSTR})
    if (!IsAttribInArray(a, c.read)) c.read.push_back(a);
  return true;
}

// The lists of each report, read once per run.
class ColumnCache {
 public:
  const Columns* of(qint64 reportId) {
    auto it = cache_.find(reportId);
    if (it == cache_.end()) {
      Columns c;
      if (!reportColumns(reportId, c)) return nullptr;
      it = cache_.insert(reportId, c);
    }
    return &it.value();
  }

 private:
  QMap<qint64, Columns> cache_;
};

struct Line {
  TFieldMR rec;
  qint64 meta = 0;
  QString metaCode, metaName;
  int valType = 0;
  bool changed = false, removed = false;
  int numStr() const { return rec[FLD_NUMSTR].toInt(); }
};

// The lines of a sheet as records of the kind of support Fin.
bool readLines(qint64 head, const Columns& c, qint64 fin, QList<Line>& out) {
  return browse(QStringLiteral("Alter2"), [&] { dmDB->FormDataMR_GetAll(head, c.read); },
                [&](const TDataRows& rows) {
                  const TFieldMRReader reader(rows);
                  const int meta = rows.ColumnIndex(QStringLiteral("ID_FORMMETA")),
                            code = rows.ColumnIndex(QStringLiteral("METACODE")),
                            name = rows.ColumnIndex(QStringLiteral("METANAME")),
                            type = rows.ColumnIndex(QStringLiteral("VALTYPE"));
                  for (int r = 0; r < rows.RowCount(); ++r) {
                    Line l;
                    l.rec = reader.Read(r, fin);
                    l.rec[FLD_FIN] = Variant(fin);
                    l.meta = rows.Value(r, meta).toInt64();
                    l.metaCode = rows.Value(r, code).toString();
                    l.metaName = rows.Value(r, name).toString();
                    l.valType = rows.Value(r, type).toInt();
                    out.append(l);
                  }
                });
}

bool merge(qint64 head, const Line& l, const TFieldMR& rec, const Columns& c) {
  return dmDB->FormDataMR_Syn(head, l.meta, rec, c.select, c.groupBy) != -1;
}

// Writes the changed lines back and deletes the removed ones. Stored lines
// are found by line number, which lines of one sheet may share (static rows
// are numbered by grid row, group lines by position): every line of such a
// number is deleted first, then all but the removed ones are written back, so
// no line goes with another's number.
bool rewrite(qint64 head, const Columns& c, const QList<Line>& lines) {
  QSet<int> numbers;
  for (const Line& l : lines)
    if (l.changed || l.removed) numbers.insert(l.numStr());
  QList<int> sorted(numbers.cbegin(), numbers.cend());
  std::sort(sorted.begin(), sorted.end());
  for (int n : sorted)
    if (dmDB->FormDataMR_Rem(head, n) == -1) return false;
  for (const Line& l : lines)
    if (numbers.contains(l.numStr()) && !l.removed && !merge(head, l, l.rec, c)) return false;
  return true;
}

qint64 finIdOfCode(const QString& code) {
  const qint64 id = dmDB->Catalog_GetIdByCode(QStringLiteral("FIN"), code);
  if (id <= 0) fail(QStringLiteral("В справочнике FIN нет вида финансового обеспечения с кодом %1").arg(code));
  return id;
}

qint64 targetHeader(qint64 org, qint64 report, const Header& h, qint64 fin) {
  return dmDB->FormHeaders_Syn(org, report, dayOf(h.period), fin, h.orgType);
}

bool copyCells(qint64 from, qint64 to) {
  QList<std::tuple<qint64, QString, int, double>> values;
  if (!browse(QStringLiteral("Alter2"), [&] { dmDB->FormData_GetAll(from); },
              [&](const TDataRows& rows) {
                const int meta = rows.ColumnIndex(QStringLiteral("ID_FORMMETA")),
                          str = rows.ColumnIndex(QStringLiteral("VALUESTR")),
                          i = rows.ColumnIndex(QStringLiteral("VALUEINT")),
                          f = rows.ColumnIndex(QStringLiteral("VALUEFLT"));
                for (int r = 0; r < rows.RowCount(); ++r)
                  values.append({rows.Value(r, meta).toInt64(), rows.Value(r, str).toString(), rows.Value(r, i).toInt(),
                                 rows.Value(r, f).toDouble()});
              }))
    return false;
  for (const auto& [meta, str, i, f] : values)
    if (dmDB->FormData_Syn(to, meta, str, i, f) == -1) return false;
  return true;
}

// Sheets of the report that the rule picks go into the target kind's sheet
// of the same institution, period and type; the sources are removed after.
// Returns false on a failure.
bool unionSheets(qint64 reportId, bool multiRow, qint64 orgId, const QDate& period,
                 const std::function<bool(const Header&)>& picked, const std::function<QString(const Header&)>& targetCode,
                 QList<qint64>& removed) {
  QList<Header> headers;
  if (!reportHeaders(reportId, orgId, period, headers)) return false;
  ColumnCache columns;
  for (const Header& h : headers) {
    if (!picked(h)) continue;
    const qint64 fin = finIdOfCode(targetCode(h));
    if (fin <= 0) return false;
    const qint64 target = targetHeader(orgId != 0 ? orgId : h.org, reportId, h, fin);
    if (target == -1) return false;
    if (!multiRow) {
      if (!copyCells(h.head, target)) return false;
      counted(1);
    } else {
      const Columns* c = columns.of(reportId);
      QList<Line> lines;
      if (!c || !readLines(h.head, *c, fin, lines)) return false;
      for (const Line& l : lines)
        if (!merge(target, l, l.rec, *c)) return false;
      counted(int(lines.size()));
    }
    removed.append(h.head);
  }
  return true;
}

bool removeHeaders(const QList<qint64>& heads) {
  for (qint64 h : heads)
    if (dmDB->FormHeaders_Rem(h) == -1) return false;
  return true;
}

// Runs the work in the command transaction with the data module in batch
// mode: in the running transaction, or in one of its own, committed or
// rolled back here (*owned). Gives the failure's text, "" on success.
QString inTransaction(const std::function<bool()>& work, bool* owned) {
  qyv::fb::Transaction& tra = dmDB->IBTransactionExecute;
  const bool savedNoStartEnd = dmDB->NoStartEndTransaction;
  dmDB->NoStartEndTransaction = true;
  *owned = false;
  QString error;
  try {
    if (!tra.active()) {
      dmDB->StartExecuteTransaction();
      *owned = true;
    }
    if (!work()) {
      error = dmDB->GetLastError();
      if (error.isEmpty()) error = QStringLiteral("Преобразование данных не выполнено");
    } else if (*owned) {
      tra.commit();
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!error.isEmpty() && *owned && tra.active()) {
    try {
      tra.rollback();
    } catch (const std::exception&) {
    }
  }
  dmDB->NoStartEndTransaction = savedNoStartEnd;
  return error;
}

// The frame of the six conversions: True reports a failure (the reason in
// the data module's GetLastError). Called outside a transaction (by name,
// say) a conversion runs in one of its own.
bool convert(const std::function<bool()>& work) {
  gCount = {};
  if (!dmDB) return true;
  bool owned = false;
  const QString error = inTransaction(
      [&] {
        Frame frame;
        return work();
      },
      &owned);
  if (!error.isEmpty()) dmDB->SetLastError(error);
  return !error.isEmpty();
}

// Progress of the two period conversions over their headers.
class HeaderProgress {
 public:
  explicit HeaderProgress(int count) : count_(count) {
    TUtils::Progress(0, QStringLiteral("Начато выполнение"), QString(), false, false);
  }
  ~HeaderProgress() { TUtils::Progress(-1, QString(), QString(), false, false); }
  void at(int k) {
    TUtils::Progress(static_cast<int>(std::lround(k * 100.0 / count_)), QStringLiteral("Продолжается выполнение"),
                     QString(), false, false);
  }

 private:
  int count_;
};

// Headers of a period whose lines a rule changes in place.
bool changeLines(const QString& where, const QDate& period, const std::function<bool(const Columns&)>& applies,
                 const std::function<bool(TFieldMR&)>& change) {
  QList<Header> headers;
  if (!periodHeaders(where, period, headers)) return false;
  HeaderProgress progress(headers.size());
  ColumnCache columns;
  for (int k = 0; k < headers.size(); ++k) {
    progress.at(k + 1);
    const Header& h = headers.at(k);
    const Columns* c = columns.of(h.report);
    if (!c) return false;
    if (!applies(*c)) continue;
    QList<Line> lines;
    if (!readLines(h.head, *c, h.fin, lines)) return false;
    int changed = 0;
    for (Line& l : lines) changed += (l.changed = change(l.rec)) ? 1 : 0;
    if (!rewrite(h.head, *c, lines)) return false;
    counted(changed);
  }
  return true;
}

// The "All" forms: the conversion over everything, in the running
// transaction or in one of its own. Gives the failure's text ("" on
// success); shows it only when it owned the transaction (inside an update
// script the script's runner rolls back and reports).
QString runAll(const std::function<bool()>& conversion) {
  if (!dmDB) return QStringLiteral("Нет подключения к базе данных");
  bool owned = false;
  const QString error = inTransaction([&] { return !conversion(); }, &owned);
  if (!error.isEmpty() && owned) TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  return error;
}

QDate sessionPeriod() { return gSession ? gSession->GetPeriod() : QDate(); }

}  // namespace

bool TUtils::Union773(qint64 OrganizationId, const QDate& Period) {
  return convert([&] {
    auto picked = [](const Header& h) { return h.period.year() < 2015 && h.fin != 2 && h.fin != 5 && h.fin != 3; };
    auto target = [](const Header& h) { return h.fin == 6 ? QStringLiteral("5") : QStringLiteral("2"); };
    QList<qint64> removed;
    return unionSheets(kRep67, false, OrganizationId, Period, picked, target, removed) &&
           unionSheets(kRep94, true, OrganizationId, Period, picked, target, removed) && removeHeaders(removed);
  });
}

bool TUtils::Union723(qint64 OrganizationId, const QDate& Period) {
  return convert([&] {
    QList<qint64> removed;
    return unionSheets(kRep124, false, OrganizationId, Period, [](const Header& h) { return h.fin != 1; },
                       [](const Header&) { return QStringLiteral("1"); }, removed) &&
           removeHeaders(removed);
  });
}

bool TUtils::ActPas173_773(qint64 OrganizationId, const QDate& Period) {
  return convert([&] {
    for (qint64 reportId : {kRep95, kRep94}) {
      QList<Header> headers;
      if (!reportHeaders(reportId, OrganizationId, Period, headers)) return false;
      ColumnCache columns;
      for (const Header& h : headers) {
        if (h.period.year() != 2015) continue;
        const Columns* c = columns.of(reportId);
        QList<Line> lines;
        if (!c || !readLines(h.head, *c, h.fin, lines)) return false;
        for (Line& l : lines) {
          if (l.rec[FLD_CODESTR].toInt64() != 0) continue;
          const qint64 acc = l.rec[FLD_ACCD].toInt64();
          const QString code = acc > 0 ? dmDB->Catalog_GetCodeById(QStringLiteral("ACCOUNT"), acc) : QString();
          const bool active = code.mid(1, 1) < QLatin1String("3");
          l.rec[FLD_NUMGROUP] = Variant(active ? 1.0 : 2.0);
          l.rec[FLD_CODESTR] = Variant(active ? 100.0 : 200.0);
          l.changed = true;
        }
        if (!rewrite(h.head, *c, lines)) return false;
        counted(int(std::count_if(lines.cbegin(), lines.cend(), [](const Line& l) { return l.changed; })));
      }
    }
    return true;
  });
}

bool TUtils::Minus169_769(qint64 OrganizationId, const QDate& Period) {
  return convert([&] {
    const std::pair<qint64, qint64> pairs[] = {{Form0503169D, Form0503169K},
                                                {Form0503169K, Form0503169D},
                                                {Form0503769D, Form0503769K},
                                                {Form0503769K, Form0503769D}};
    for (const auto& [source, targetReport] : pairs) {
      QList<Header> headers;
      if (!reportHeaders(source, OrganizationId, Period, headers)) return false;
      ColumnCache columns;
      for (const Header& h : headers) {
        if (h.period.year() != 2015 || h.period.month() > 6) continue;
        const Columns* c = columns.of(source);
        QList<Line> lines;
        if (!c || !readLines(h.head, *c, h.fin, lines)) return false;
        qint64 target = 0;
        int moved = 0;
        QList<std::pair<Line, TFieldMR>> intoSource;
        for (Line& l : lines) {
          const TFieldMR& o = l.rec;
          const double s1 = o[FLD_SUM1].toDouble(), s3 = o[FLD_SUM3].toDouble();
          if (s1 >= 0 && s3 >= 0) continue;
          ++moved;
          // the negative amounts, made positive; the other columns as stored
          TFieldMR n = o;
          for (int a = 0; a < FieldAttribCount; ++a)
            if (FieldAttribDescs[a].TotalOp == TOT_SUM) n[a] = Variant(std::max(-o[a].toDouble(), 0.0));
          if (target == 0) {
            target = targetHeader(OrganizationId != 0 ? OrganizationId : h.org, targetReport, h, h.fin);
            if (target == -1) return false;
          }
          // under the target report's own cell definition of the same code
          if (dmDB->FormMetaDataMR_SynExt(targetReport, target, l.metaCode, l.metaName, l.valType, n, c->select,
                                          c->groupBy) == -1)
            return false;
          if (o[FLD_NUMGROUP].toInt() != 1 || (s3 < 0 && s1 <= 0) || (s1 < 0 && s3 <= 0))
            l.removed = true;
          else
            intoSource.append({l, n});  // adding the moved amounts sets the negative ones to 0
        }
        if (!rewrite(h.head, *c, lines)) return false;
        for (const auto& [l, n] : intoSource)
          if (!merge(h.head, l, n, *c)) return false;
        counted(moved);
      }
    }
    return true;
  });
}

bool TUtils::ChgAccount(const QDate& Period) {
  return convert([&] {
    const int year = Period.year();
    return changeLines(
        QStringLiteral("REPORTTYPE = 1"), Period,
        [](const Columns& c) {
          return IsAttribInArray(FLD_ACCD, c.select) || IsAttribInArray(FLD_ACCC, c.select) ||
                 IsAttribInArray(FLD_ACCDFIN, c.select);
        },
        [year](TFieldMR& r) {
          bool changed = false;
          for (TFieldAttribEnum a : {FLD_ACCD, FLD_ACCC, FLD_ACCDFIN}) {
            const qint64 id = r[a].toInt64();
            if (id <= 0) continue;
            const QString code = dmDB->Catalog_GetCodeById(QStringLiteral("ACCOUNT"), id);
            // an account the year's chart lacks keeps its reference
            const qint64 now = code.isEmpty() ? 0 : dmDB->Account_GetIdByCodeAndYear(code, year);
            if (now > 0 && now != id) {
              r[a] = Variant(now);
              changed = true;
            }
          }
          return changed;
        });
  });
}

bool TUtils::ChgDealtype(const QDate& Period) {
  return convert([&] {
    return changeLines(
        QStringLiteral("(REPORTID = %1 or REPORTID = %2 or REPORTID = %3 or REPORTID = %4)")
            .arg(Form0503769D)
            .arg(Form0503769K)
            .arg(Form0503169D)
            .arg(Form0503169K),
        Period,
        [](const Columns&) { return true; },
        [](TFieldMR& r) {
          bool changed = false;
          if (IsEmptyOrZero(r[FLD_DEALTYPE], false)) {
            r[FLD_DEALTYPE] = Variant(qint64(2));
            changed = true;
          }
          if (r[FLD_NUMGROUP].toInt() != 3 && (!IsEmptyOrZero(r[FLD_YEAR], false) || !IsEmptyOrZero(r[FLD_DATE1], false))) {
            r[FLD_YEAR] = Variant();
            r[FLD_DATE1] = Variant();
            changed = true;
          }
          return changed;
        });
  });
}

void TUtils::Union773All() { runAll([] { return Union773(0, QDate()); }); }
void TUtils::Union723All() { runAll([] { return Union723(0, QDate()); }); }
void TUtils::ActPas173_773All() { runAll([] { return ActPas173_773(0, QDate()); }); }
void TUtils::Minus169_769All() { runAll([] { return Minus169_769(0, QDate()); }); }
void TUtils::ChgAccountAll() { runAll([] { return ChgAccount(sessionPeriod()); }); }
void TUtils::ChgDealtypeAll() { runAll([] { return ChgDealtype(sessionPeriod()); }); }

QString ConversionOutcomeText(const QString& MethodName) {
  struct Outcome {
    const char* method;
    const char* done;  // %1 lines, %2 sheets
    const char* nothing;
  };
  static const Outcome outcomes[] = {
      {"Minus169_769All", "Преобразование выполнено. Перенесено строк: %1, отчетов: %2.",
       "Преобразование не требуется: в отчетах 0503169 и 0503769 2015 года нет отрицательных сумм."},
      {"ChgAccountAll", "Преобразование выполнено. Изменено строк: %1, отчетов: %2.",
       "Преобразование не требуется: счета в отчетах текущего периода соответствуют плану счетов его года."},
      {"ChgDealtypeAll", "Раздвоение строк устранено. Изменено строк: %1, отчетов: %2.",
       "Преобразование не требуется: в сводах отчетов 0503769/0503169 текущего периода нет раздвоенных строк."},
  };
  for (const Outcome& o : outcomes) {
    if (MethodName != QLatin1String(o.method)) continue;
    if (gCount.lines == 0) return QString::fromUtf8(o.nothing);
    return QString::fromUtf8(o.done).arg(gCount.lines).arg(gCount.sheets);
  }
  return QString();
}

void RegisterReportMethods() {
  using Args = QList<Variant>;
  // The "All" forms answer their failure's text, which fails an update step.
  const std::pair<const char*, std::function<bool()>> all[] = {
      {"Union773All", [] { return TUtils::Union773(0, QDate()); }},
      {"Union723All", [] { return TUtils::Union723(0, QDate()); }},
      {"ActPas173_773All", [] { return TUtils::ActPas173_773(0, QDate()); }},
      {"Minus169_769All", [] { return TUtils::Minus169_769(0, QDate()); }},
      {"ChgAccountAll", [] { return TUtils::ChgAccount(sessionPeriod()); }},
      {"ChgDealtypeAll", [] { return TUtils::ChgDealtype(sessionPeriod()); }},
  };
  for (const auto& [name, conversion] : all)
    TUtils::RegisterMethod(QString::fromLatin1(name), [conversion](TUtils&, const Args& a) {
      return a.isEmpty() ? Variant(runAll(conversion)) : Variant(1);
    });
  // The forms with arguments answer 1 for a failure (or unusable arguments).
  using OrgPeriod = bool (*)(qint64, const QDate&);
  const std::pair<const char*, OrgPeriod> byOrg[] = {{"Union773", TUtils::Union773},
                                                      {"Union723", TUtils::Union723},
                                                      {"ActPas173_773", TUtils::ActPas173_773},
                                                      {"Minus169_769", TUtils::Minus169_769}};
  for (const auto& [name, fn] : byOrg)
    TUtils::RegisterMethod(QString::fromLatin1(name), [fn](TUtils&, const Args& a) {
      if (a.size() != 2 || !a.at(1).toDate().isValid()) return Variant(1);
      return Variant(fn(a.at(0).toInt64(), a.at(1).toDate()) ? 1 : 0);
    });
  using ByPeriod = bool (*)(const QDate&);
  const std::pair<const char*, ByPeriod> byPeriod[] = {{"ChgAccount", TUtils::ChgAccount},
                                                        {"ChgDealtype", TUtils::ChgDealtype}};
  for (const auto& [name, fn] : byPeriod)
    TUtils::RegisterMethod(QString::fromLatin1(name), [fn](TUtils&, const Args& a) {
      if (a.size() != 1 || !a.at(0).toDate().isValid()) return Variant(1);
      return Variant(fn(a.at(0).toDate()) ? 1 : 0);
    });
  TUtils::RegisterMethod(QStringLiteral("Total"), [](TUtils&, const Args& a) {
    if (a.size() != 3) return Variant();
    const int n = a.at(2).toInt();
    const TFieldAttribEnum fld = a.at(2).isText() ? FieldAttribByName(a.at(2).toString())
                                 : n >= 0 && n < FieldAttribCount ? static_cast<TFieldAttribEnum>(n)
                                                                  : FLD_UNKNOWN;
    return UtilsTotal(a.at(0).toInt(), a.at(1).toInt(), fld);
  });
}
