// The Treasury text export: the template language, the file structure, the
// filters and output columns, and the faults that must end a run with
// nothing delivered.
#include "FkExportFixture.h"

using namespace fktest;

namespace {

// Empty pieces are skipped, so a trailing line break adds no empty last element and blank lines
// never take part in the comparisons below.
QStringList split(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

}  // namespace

// Column lists are matched case-insensitively ("fld_accd"). An unknown name such as NOSUCH is
// dropped from both outputs, so funcs keeps one entry per kept column.
TEST(FkLanguage, ColumnListsAndNumbers) {
  TFieldAttribEnumArray cols;
  TColsFunc funcs;
  TExportEngine::ParseColumnList(QStringLiteral("FLD_KBK,SUBSTR(fld_accd,1,5),FLD_KOSGU,ACTPAS(FLD_ACCD),NOSUCH"),
                                 cols, funcs);
  EXPECT_EQ(cols, (TFieldAttribEnumArray{FLD_KBK, FLD_ACCD, FLD_KOSGU, FLD_ACCD}));
  ASSERT_EQ(funcs.size(), 4);
  EXPECT_TRUE(funcs[0].isEmpty());
  // SUBSTR is stored as its function code 1 followed by its start and length as integers.
  EXPECT_EQ(funcs[1], Variant(QList<Variant>{Variant(1), Variant(1), Variant(5)}));
  // ACTPAS takes no arguments here and is stored as code 2 with both argument slots zero.
  EXPECT_EQ(funcs[3], Variant(QList<Variant>{Variant(2), Variant(0), Variant(0)}));

  QStringList texts;
  // The trailing bar ends an empty last column, which still counts as a column.
  TExportEngine::ParseOutputColumns(QStringLiteral("KBK|PADL (KVR,0,5)|SUM(SUM01,-PRE02)|PADR(CODE_STR,0,5)|"), texts,
                                    funcs);
  // Each text is the column named inside its function. The space in "PADL " stops the name from
  // matching, so that column falls back to code 1.
  EXPECT_EQ(texts, QStringList({"KBK", "KVR", "SUM01", "CODE_STR", ""}));
  // "PADL " is no known name: the substring function
  EXPECT_EQ(funcs[1], Variant(QList<Variant>{Variant(1), Variant("0"), Variant("5")}));
  // SUM, code 6, keeps its whole signed argument list as one string and leaves the third slot
  // empty.
  EXPECT_EQ(funcs[2], Variant(QList<Variant>{Variant(6), Variant("SUM01,-PRE02"), Variant(QString())}));
  EXPECT_EQ(funcs[3].at(0), Variant(2));

  // Numbers get two decimals and no grouping. Anything that rounds to zero is written as a bare
  // "0", so -0.004 never shows as "-0.00", while 0.005 rounds up to "0.01".
  const struct {
    double value;
    const char* text;
  } numbers[] = {{1234.5, "1234.50"}, {-7, "-7.00"}, {0, "0"}, {-0.004, "0"}, {0.005, "0.01"}, {1e9, "1000000000.00"}};
  for (const auto& n : numbers) EXPECT_EQ(TExportEngine::FormatNumber(n.value), QString::fromLatin1(n.text)) << n.value;

  // The period code and letter are chosen from the wording of the report set name: monthly gives 3
  // and M, quarterly 4 and Q, yearly 5 and Y.
  const struct {
    const char* set;
    int code;
    char letter;
  } sets[] = {{"Месячная отчетность", 3, 'M'}, {"Квартальная", 4, 'Q'}, {"Годовая", 5, 'Y'}};
  for (const auto& s : sets) {
    EXPECT_EQ(TFKExport::PeriodCode(QString::fromUtf8(s.set)), s.code) << s.set;
    EXPECT_EQ(TFKExport::PeriodLetter(QString::fromUtf8(s.set)), QLatin1Char(s.letter)) << s.set;
  }
}

// The leading "//" line writes nothing. The file name joins the form code, the period letter M and
// "01". The #SUM03 column writes an empty field. PRE01 is the running sum over every line the
// TRUE,0 filter passes: 1000.50 - 7.00 + 30.00 = 1023.50, plus the all-zero line. It is the same
// on each row, so the sums are complete before any row is written.
TEST_F(FkExport, GoldenFileOfAMultiRowAndASingleValueTable) {
  const Output out = run(QStringList{QStringLiteral("// пример")} +
                         linesBlock("0503901,1", {"#FILTER=TRUE,0", "#SORT=FLD_KBK,FLD_KOSGU",
                                                  "#OUTPUT_DATA=KBK|KOSGU|ACCD|SUM01|SUM02|#SUM03|PRE01"}) +
                         cellsBlock("0503901,2", {"#OUTPUT_DATA=CODE_STR|CODE_STR_DOP|NAME_STR|SUM01|SUM02"}) +
                         QStringList{"#FK_FORM=END"});
  ASSERT_EQ(out.error, QString());
  ASSERT_EQ(out.names, QStringList({"0503901M01.TXT"}));
  EXPECT_EQ(split(out.files.value("0503901M01.TXT")),
            QStringList({"#%", "КОДФ=0503901", "ПРД=3", "РДТ=01.04.2024", "ВИД=3", "ИСТ=00312", "#", "#@", "ТБ=1",
                         "#$",
                         // sorted by KBK and KOSGU; the all-zero line is left out; -0.004 is no "-0.00"
                         "71000000000000000130|211|020111000|1000.50|400.00||1023.50|",
                         "71000000000000000130|221|030404000|-7.00|0||1023.50|",
                         "71000000000000000180|211|020111000|30.00|0||1023.50|", "#", "#@", "ТБ=2", "#$",
                         "010||Доходы|100.00|0|", "020|01|Расходы|20.25|5.00|", "#", "#&", "Руководитель=Иванов И.И.",
                         "Гл.бух.=Петрова П.П.", "Исполнитель=Сидоров С.С.", "Должность=Бухгалтер", "Тел.=123-45-67",
                         "#", "#~", "ППО=\"Ларимон Норден\" Версия:1.0", "#", "##"}));
  // Windows-1251 with CR LF, nothing else
  const QByteArray raw = out.raw.value("0503901M01.TXT");
  // The first line is pure ASCII. The Cyrillic text that follows must match its Windows-1251 bytes
  // exactly.
  EXPECT_TRUE(raw.startsWith(QByteArray("#%\r\n") + qyv::toCp1251(QStringLiteral("КОДФ=0503901\r\n"))));
  // Every LF in the raw bytes must be preceded by a CR.
  EXPECT_EQ(raw.count('\n'), raw.count("\r\n"));
}

TEST_F(FkExport, BlocksSectionsAndFiles) {
  const QStringList body{"#OUTPUT_DATA=SUM01"};
  const QStringList header{"#%", "КОДФ=F", "ПРД=3", "РДТ=01.04.2024", "ВИД=3", "ИСТ=00312", "#"};
  const QStringList trailer{"#&",  "Руководитель=Иванов И.И.", "Гл.бух.=Петрова П.П.",
                            "Исполнитель=Сидоров С.С.", "Должность=Бухгалтер", "Тел.=123-45-67",
                            "#",   "#~", "ППО=\"Ларимон Норден\" Версия:1.0", "#", "##"};
  const QStringList rows{"1000.50|", "-7.00|", "30.00|"};
  // Each table opens a section with "#@", its number ТБ=n and "#$" before its rows. A "#" line
  // closes the section.
  const QStringList section1 = QStringList{"#@", "ТБ=1", "#$"} + rows;
  const struct {
    const char* name;
    QStringList tmpl;
    QStringList file;  // empty: no file
  } cases[] = {
      {"the last block without a closing line writes nothing", linesBlock("F,1", body), {}},
      {"two tables: two sections", linesBlock("F,1", body) + linesBlock("F,2", body) + QStringList{"#FK_FORM=END"},
       header + section1 + QStringList{"#", "#@", "ТБ=2", "#$"} + rows + QStringList{"#"} + trailer},
      {"1a and 1b: one section", linesBlock("F,1a", body) + linesBlock("F,1b", body) + QStringList{"#FK_FORM=END"},
       header + section1 + rows + QStringList{"#"} + trailer},
      {"a new section on the same table after a short header",
       linesBlock("F,1a", body) + linesBlock("F,1b", body + QStringList{"#WRITEFKBEGIN=1"}) +
           QStringList{"#FK_FORM=END"},
       header + section1 + QStringList{"#%", "#", "#@", "ТБ=1", "#$"} + rows + QStringList{"#"} + trailer},
      {"an empty block after an open section closes it",
       linesBlock("F,1a", body) + QStringList{"#FK_FORM=F,1b", "#REPORTID=999", "#FK_FORM=END"},
       header + section1 + QStringList{"#"} + trailer},
      {"plain lines", linesBlock("F,1", body + QStringList{"#FORMATTYPE=1"}) + QStringList{"#FK_FORM=END"},
       {"1000.50", "-7.00", "30.00"}},
      {"a report outside the set", QStringList{"#FK_FORM=F,1", "#REPORTID=999", "#OUTPUT_DATA=SUM01", "#FK_FORM=END"},
       {}},
      {"another version", QStringList{"#FK_FORM=F,1", "#REPORTID=901,1.5", "#FINID=2", "#OUTPUT_DATA=SUM01", "#FK_FORM=END"},
       {}},
      {"the version valid in the period",
       QStringList{"#FK_FORM=F,1", "#REPORTID=901,001", "#FINID=2", "#NUM_GROUP=1", "#OUTPUT_DATA=SUM01",
                   "#FK_FORM=END"},
       header + section1 + QStringList{"#"} + trailer},
      {"a kind of support that is no number is 1: no data",
       QStringList{"#FK_FORM=F,1", "#REPORTID=901", "#FINID=x", "#OUTPUT_DATA=SUM01", "#FK_FORM=END"},
       {}},
  };
  for (const auto& c : cases) {
    const Output out = run(c.tmpl);
    EXPECT_EQ(out.error, QString()) << c.name;
    // An empty expected file means the run must report no name and leave no file at all.
    if (c.file.isEmpty()) {
      EXPECT_TRUE(out.names.isEmpty()) << c.name;
      EXPECT_TRUE(out.files.isEmpty()) << c.name;
      continue;
    }
    // Every case that writes output writes a single file named for form F in the monthly set.
    ASSERT_EQ(out.names, QStringList({"FM01.TXT"})) << c.name;
    EXPECT_EQ(split(out.files.value("FM01.TXT")), c.file) << c.name;
  }
}

// After the six fixed header lines, the optional lines depend on the form and the year. 0503325
// gives ОКАТО up to 2016 and ОКТМО from 2017. 0503278 gets only ПРП.
TEST_F(FkExport, HeaderLinesByFormCodeAndYear) {
  const struct {
    const char* form;
    const char* year;
    QStringList optional;
  } cases[] = {
      {"0503225", "2024", {"ПРП=500", "ОКТМО=45382000", "КСБУ=1"}},
      {"0503325", "2016", {"ОКАТО=45382000", "КСБУ=1"}},
      {"0503325", "2017", {"ОКТМО=45382000", "КСБУ=1"}},
      {"0503278", "2024", {"ПРП=500"}},
  };
  for (const auto& c : cases) {
    env.session.YearStr = QString::fromLatin1(c.year);
    // The stored headers are moved to the period of the changed year, so the export still finds
    // its data.
    exec(QStringLiteral("UPDATE FORMHEADERS SET PERIOD = :P"), {{"P", Variant::fromDateNumber(period())}});
    const QString form = QString::fromLatin1(c.form);
    const Output out = run(linesBlock(form + ",1", {"#FILTER=TRUE,1", "#OUTPUT_DATA=SUM01"}) +
                           QStringList{"#FK_FORM=END"});
    const QStringList file = split(out.files.value(form + "M01.TXT"));
    ASSERT_GE(file.size(), 7) << c.form << c.year;
    // Takes the lines from the seventh one through the closing "#", so a missing or extra optional
    // line fails the match.
    EXPECT_EQ(file.mid(6, c.optional.size() + 1), c.optional + QStringList{"#"}) << c.form << c.year;
  }
}

// Each case lists only the data rows of FM01.TXT. The sums are traced from the fixture data, e.g.
// KBKTRUE,0 adds 1000.50 - 7.00 = 993.50.
TEST_F(FkExport, RowFiltersAndRunningSums) {
  const struct {
    const char* name;
    QStringList tmpl;
    QStringList rows;
  } cases[] = {
      {"ONE,0: the first line of the dataset", linesBlock("F,1", {"#FILTER=ONE,0", "#OUTPUT_DATA=SUM01"}), {"1000.50|"}},
      {"ONE,1: none", linesBlock("F,1", {"#FILTER=ONE,1", "#OUTPUT_DATA=SUM01"}), {}},
      {"TRUE,1 adds nothing", linesBlock("F,1", {"#FILTER=TRUE,1", "#OUTPUT_DATA=SUM01|PRE01"}),
       {"1000.50|0|", "-7.00|0|", "30.00|0|"}},
      {"running sums carry to the next block until reset",
       linesBlock("F,1", {"#FILTER=TRUE,0", "#OUTPUT_DATA=SUM01|PRE01|PRE02"}) +
           linesBlock("F,2", {"#FILTER=ONE,0", "#OUTPUT_DATA=PRE01"}) +
           linesBlock("F,3", {"#RESET_PREVALUES=1", "#FILTER=ONE,0", "#OUTPUT_DATA=PRE01"}),
       {"1000.50|1023.50|400.00|", "-7.00|1023.50|400.00|", "30.00|1023.50|400.00|", "1023.50|", "0|"}},
      {"CODE_STR range", cellsBlock("F,1", {"#FILTER=CODE_STR,015,025", "#OUTPUT_DATA=CODE_STR"}), {"020|"}},
      {"ACTPAS,0", linesBlock("F,1", {"#FILTER=ACTPAS,0", "#EMPTY=1", "#OUTPUT_DATA=ACCD"}), {"020111000|", "020111000|"}},
      {"ACTPAS,1", linesBlock("F,1", {"#FILTER=ACTPAS,1", "#EMPTY=1", "#OUTPUT_DATA=ACCD"}), {"030404000|", "040110180|"}},
      {"ACCD", linesBlock("F,1", {"#FILTER=ACCD,0304", "#OUTPUT_DATA=ACCD"}), {"030404000|"}},
      {"KSBU, eight characters ending in 000", linesBlock("F,1", {"#FILTER=KSBU,14011000", "#EMPTY=1", "#OUTPUT_DATA=ACCD"}),
       {"040110180|"}},
      {"KSBU, five characters", linesBlock("F,1", {"#FILTER=KSBU,14011", "#EMPTY=1", "#OUTPUT_DATA=ACCD"}),
       {"040110180|"}},
      {"ACCDTYPE,0 passes and adds", linesBlock("F,1", {"#FILTER=ACCDTYPE,0", "#EMPTY=1", "#OUTPUT_DATA=ACCD|PRE01"}),
       {"040110180|0|"}},
      {"KBKTRUE,0 adds the lines of KBK type 0",
       linesBlock("F,1", {"#FILTER=KBKTRUE,0", "#OUTPUT_DATA=SUM01|PRE01"}),
       {"1000.50|993.50|", "-7.00|993.50|", "30.00|993.50|"}},
      {"a group of its own, renumbered", linesBlock("F,1", {"#NUM_GROUP=2", "#OUTPUT_DATA=SUM01"}), {"55.00|"}},
      {"SUM,11 leaves a line whose only sum is column 12",
       linesBlock("F,1", {"#NUM_GROUP=3", "#OUTPUT_FILTER=SUM,11", "#OUTPUT_DATA=SUM01"}), {}},
      {"SUM keeps it", linesBlock("F,1", {"#NUM_GROUP=3", "#OUTPUT_FILTER=SUM", "#OUTPUT_DATA=SUM01"}), {"0|"}},
      {"#EMPTY=2 writes no all-zero line", linesBlock("F,1", {"#EMPTY=2", "#OUTPUT_DATA=ACCD"}),
       {"020111000|", "030404000|", "020111000|"}},
      {"#EMPTY=1 writes it", linesBlock("F,1", {"#EMPTY=1", "#OUTPUT_DATA=ACCD"}),
       {"020111000|", "030404000|", "040110180|", "020111000|"}},
  };
  for (const auto& c : cases) {
    const Output out = run(c.tmpl + QStringList{"#FK_FORM=END"});
    EXPECT_EQ(out.error, QString()) << c.name;
    EXPECT_EQ(out.rows("FM01.TXT"), c.rows) << c.name;
  }
}

TEST_F(FkExport, OutputColumnsAndFunctions) {
  // Takes the code of the fixture's 020111 account as seen under kind of support 2, to build the
  // expected ACCS and ACCDR values.
  const QString accDF = env.dm.GetAccWithFinById(kAcc020111, 2, true);
  const struct {
    const char* name;
    QStringList tmpl;
    QStringList rows;
  } cases[] = {
      {"KBK|SUM01|CRLF|SUM02", linesBlock("F,1", {"#FILTER=ONE,0", "#OUTPUT_DATA=KBK|SUM01|CRLF|SUM02"}),
       {"71000000000000000130|1000.50|", "400.00|"}},
      {"PADL", linesBlock("F,1", {"#EMPTY=1", "#SORT=FLD_KBK,FLD_KVR", "#OUTPUT_DATA=PADL(KVR,0,5)"}),
       {"00244|", "00244|", "00000|", "1234567|"}},
      {"PADR and ACCZ", cellsBlock("F,1", {"#OUTPUT_DATA=PADR(CODE_STR,0,5)|ACCZ(EMPTY,0,8)|SUBSTR(NAME_STR,2,3)"}),
       {"01000|01000000|охо|", "02000|02000000|асх|"}},
      {"ACCS and ACCDR on an empty column",
       linesBlock("F,1", {"#FILTER=ONE,0", "#OUTPUT_DATA=ACCDF|ACCS(EMPTY,1,9)|ACCDR(EMPTY,1,9)"}),
       {accDF + "|" + accDF.left(4) + "00000|" + accDF.left(5) + "0000|"}},
      {"NEISP and PERC", linesBlock("F,1", {"#OUTPUT_DATA=NEISP(SUM01,-SUM02)|PERC(SUM02,SUM01)|SUM(SUM01,SUM02,-SUM01)"}),
       {"600.50|39.98|400.00|", "0|0|0|", "30.00|0|0|"}},
      {"LAST and the cleaning of text values", linesBlock("F,1", {"#OUTPUT_DATA=LAST(DK)"}),
       {"Первая|", "Первая|", "Вторая с переводом|"}},
      {"literals", linesBlock("F,1", {"#FILTER=ONE,0", "#OUTPUT_DATA=0|0.0|12-*|EMPTY|FIN|NUM_STR"}),
       {"0|0.0|12-*||2|1|"}},
      {"totals with their own columns and a subtotal of each block",
       linesBlock("F,1", {"#SORT=FLD_KBK", "#TOTALS_COUNT=1", "#TOTAL=1", "#COLS=FLD_KBK",
                          "#OUTPUT_DATA=KBK|SUM01|SUBTOTAL(SUM1,KOSGU,211)", "#TOTAL=x", "#OUTPUT_DATA=SUM01"}),
       {"1000.50|", "-7.00|", "71000000000000000130|993.50|1000.50|", "30.00|",
        "71000000000000000180|30.00|30.00|"}},
      {"totals on top", linesBlock("F,1", {"#SORT=FLD_KBK", "#TOTALSONTOP=1", "#TOTALS_COUNT=1", "#TOTAL=1",
                                           "#COLS=FLD_KBK", "#OUTPUT_DATA=SUM01", "#TOTAL=x", "#OUTPUT_DATA=SUM01"}),
       {"993.50|", "1000.50|", "-7.00|", "30.00|", "30.00|"}},
      {"a head line before the rows", linesBlock("F,1", {"#FILTER=ONE,0", "#OUTPUT_HEAD=A=B", "#OUTPUT_DATA=SUM01=X"}),
       {"A=B", "1000.50|"}},
  };
  for (const auto& c : cases) {
    const Output out = run(c.tmpl + QStringList{"#FK_FORM=END"});
    EXPECT_EQ(out.error, QString()) << c.name;
    EXPECT_EQ(out.rows("FM01.TXT"), c.rows) << c.name;
  }
}

// Each fault must leave no name and no file, even where an earlier block was valid, as in the
// second and third cases.
TEST_F(FkExport, FaultsEndTheRunWithNothingDelivered) {
  const struct {
    const char* name;
    QStringList tmpl;
    const char* error;
  } cases[] = {
      {"a form code that is no bare name", linesBlock("../F,1", {"#OUTPUT_DATA=SUM01"}) + QStringList{"#FK_FORM=END"},
       "Ошибка в файле настроек экспорта, строка 6: имя файла \"../FM01.TXT\" недопустимо"},
      {"a form code that comes back",
       linesBlock("F,1", {"#OUTPUT_DATA=SUM01"}) + linesBlock("G,1", {"#OUTPUT_DATA=SUM01"}) +
           linesBlock("F,2", {"#OUTPUT_DATA=SUM01"}) + QStringList{"#FK_FORM=END"},
       "Ошибка в файле настроек экспорта, строка 16: файл \"FM01.TXT\" уже сформирован выше: код формы встречается "
       "повторно"},
      {"a numeric argument that is no integer",
       linesBlock("F,1", {"#OUTPUT_DATA=SUM01"}) + linesBlock("G,1", {"#OUTPUT_DATA=KBK|PADL(KVR,0,x)"}) +
           QStringList{"#FK_FORM=END"},
       "Ошибка в файле настроек экспорта, строка 10: \"x\" — не целое число в столбце KVR"},
      {"a single-value form without its sum columns",
       QStringList{"#FK_FORM=F,1", "#REPORTID=902", "#FINID=2", "#OUTPUT_DATA=SUM01", "#FK_FORM=END"},
       "Ошибка в файле настроек экспорта, строка 2: для отчета \"Форма 902\" не заданы столбцы #INPUT_SUMS"},
  };
  for (const auto& c : cases) {
    const Output out = run(c.tmpl);
    EXPECT_EQ(out.error, QString::fromUtf8(c.error)) << c.name;
    EXPECT_TRUE(out.names.isEmpty()) << c.name;
    EXPECT_TRUE(out.files.isEmpty()) << c.name;
  }
}

TEST_F(FkExport, MissingTemplateIsToldAndWritesNothing) {
  TFKExport engine(env.dm, env.session);
  // A missing template gives an empty result and no LastError. The fault is reported only through
  // a single dialog message.
  EXPECT_TRUE(engine.Run(org, templates + "NONE.TXT", outDir).isEmpty());
  EXPECT_EQ(engine.LastError(), QString());
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Не найден файл с настройками экспорта!"));
  EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));

  // the program's own entry reads the template of the templates folder and
  // writes into the private temporary folder
  run(linesBlock("F,1", {"#FILTER=ONE,0", "#OUTPUT_DATA=SUM01"}) + QStringList{"#FK_FORM=END"});
  QString error;
  // Names come back bare, relative to the private temporary folder.
  const QStringList names = ExportFK(org, &error);
  EXPECT_EQ(error, QString());
  ASSERT_EQ(names, QStringList({"FM01.TXT"}));
  QFile f(qyv::privateTempDir() + names[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("1000.50|"));
  f.close();
  // The file is removed so that later tests start with an empty temporary folder.
  f.remove();
}

TEST_F(FkExport, TheExportCommandDeliversTheTreasuryFilesIntoTheFolder) {
  run(linesBlock("F,1", {"#FILTER=ONE,0", "#OUTPUT_DATA=SUM01"}) + QStringList{"#FK_FORM=END"});
  // an older file of the same report date goes; another date stays
  const QString folder = env.dir + QStringLiteral("/target/");
  QDir().mkpath(folder);
  // Of these, the two 01.04.2024 files share the report date of the new export and 124M01.TXT has
  // another date.
  for (const auto& [name, date] : {std::pair{"OLDM01.TXT", "01.04.2024"}, std::pair{"123M01.TXT", "01.04.2024"},
                                   std::pair{"124M01.TXT", "01.03.2024"}}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(qyv::toCp1251(QStringLiteral("#%\r\nКОДФ=1\r\nРДТ=") + date + "\r\n"));
  }
  TFSManager fs;
  // The global file manager points to a local object only for this call. It is put back before the
  // assertions, so a failing assertion cannot leave it pointing at a destroyed object.
  TFSManager* previous = gFSManager;
  gFSManager = &fs;
  TExportControl exporter;
  const bool ok = exporter.ExecuteExport(folder, false, kOrg, EXPORT_FK);
  gFSManager = previous;
  ASSERT_TRUE(ok) << exporter.GetLastError().toStdString();
  // Only 123M01.TXT is removed. OLDM01.TXT stays even though its report date matches.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"124M01.TXT", "FM01.TXT", "OLDM01.TXT"}));
  QFile f(folder + "FM01.TXT");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("1000.50|"));
  // Delivery leaves no copy of the file in the private temporary folder.
  EXPECT_FALSE(QFile::exists(qyv::privateTempDir() + "FM01.TXT"));
}
