#pragma once
// Every shipped form entered and saved, as the entry controller takes the
// user's edits, by the two institutions of a superior body: a state one
// (0503127 and 0503169) and a budget one (0503737 and 0503769), in March
// 2024 of the shipped report set. The codes are those a spreadsheet loses
// when it takes them for numbers: budget classification codes of 20 digits,
// with leading zeros and beyond the digits a double holds, accounts with
// zeros inside, line codes with a leading zero.
#include <gtest/gtest.h>

#include "EntryFixture.h"
#include "ShippedDatabase.h"
#include "core/ShippedForms.h"

namespace shippedentered {

constexpr qint64 kSuperior = 1, kState = 2, kBudget = 3, kSet = 1;

// A shipped form with the institution, kind of support (sheet) and type it
// is entered for.
struct Form {
  qint64 report;
  qint64 org;
  int orgType;
  const char* name;
};
inline const Form kForms[] = {
    {ShippedForms::Form0503127, kState, 1, "0503127"},  {ShippedForms::Form0503169D, kState, 1, "0503169D"},
    {ShippedForms::Form0503169K, kState, 1, "0503169K"}, {ShippedForms::Form0503737, kBudget, 2, "0503737"},
    {ShippedForms::Form0503769D, kBudget, 2, "0503769D"}, {ShippedForms::Form0503769K, kBudget, 2, "0503769K"},
};

// The codes as the grid shows them.
inline const char* const kKbkRevenue = "00010102010011000110";  // leading zeros
inline const char* const kKbkRevenue2 = "71011301990010000130";  // beyond a double's digits
inline const char* const kKbkExpense = "71001130000000000244";
inline const char* const kKbkSource = "71001050201010000510";

class ShippedFormsEntered : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    useSetInMarch2024(kSet);
    env.session.IsThousandSeparator = true;  // sums grouped: "1 234 567,50"
    for (const char* sql : {
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000000000000', "
             "'Управление образования', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (2, '0101000100000000', 'Отдел учета', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (3, '0101000200000000', 'Школа', 2)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (1001, '020511000', "
             "'Расчеты по доходам', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (1002, '030221000', "
             "'Расчеты по услугам связи', 0, 0, 2024)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (1011, '130', 'Доходы от услуг', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (1012, '221', 'Услуги связи', 1)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1021, '00010102010011000110', "
             "'Налог на прибыль', 0, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1022, '71011301990010000130', "
             "'Прочие доходы от оказания платных услуг', 0, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1023, '71001130000000000244', "
             "'Прочая закупка товаров, работ и услуг', 1, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1024, '71001050201010000510', "
             "'Увеличение остатков средств', 2, 2024)",
         })
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromUtf8(sql))) << sql << ": " << env.dm.GetLastError().toStdString();
  }

  // The grid row of a group's first line.
  static int firstLine(const entrytest::Entry& e, int group) { return e.c->Model.RepHeader.FGrpList[group - 1].R1 - 1; }

  // Types the texts into the first line of a group, column by column.
  static void line(entrytest::Entry& e, int group, std::initializer_list<std::pair<int, const char*>> cells) {
    const int row = firstLine(e, group);
    for (const auto& [col, text] : cells) e.edit(col, row, QString::fromUtf8(text));
  }

  // Enters and saves the form on its first sheet.
  void enter(const Form& f) {
    env.session.OrganizationId = f.org;
    auto e = entrytest::openEntry(f.report, 0, f.orgType);
    ASSERT_TRUE(e->c->ReportOpened()) << f.name;
    const QString kind = e->c->FFinCode;  // the accounts' first digit in a cell
    const QByteArray acc205 = (kind + QStringLiteral("20511000")).toLatin1(),
                     acc302 = (kind + QStringLiteral("30221000")).toLatin1();
    switch (f.report) {
      case ShippedForms::Form0503127:
        line(*e, 1, {{2, kKbkRevenue}, {3, "1234567.5"}, {6, "3000"}});
        e->grid.FocusCell(2, firstLine(*e, 1));
        ASSERT_TRUE(e->c->StrAdd());
        for (const auto& [col, text] : {std::pair{2, kKbkRevenue2}, {3, "99.99"}})
          e->edit(col, firstLine(*e, 1) + 1, QString::fromLatin1(text));
        line(*e, 2, {{2, kKbkExpense}, {3, "200"}, {4, "100"}, {5, "80"}, {6, "40"}});
        line(*e, 3, {{2, kKbkSource}, {3, "-5000"}});
        break;
      case ShippedForms::Form0503737: {
        int row = -1, col = -1;
        for (const auto& [code, text] : {std::pair{"UF_304", "1234567.5"}, {"UF_305", "600"}, {"UF_2104", "0.5"}}) {
          e->c->Model.FieldList.GetCellCoordByCode(QString::fromLatin1(code), row, col);
          ASSERT_GE(row, 0) << code;
          e->edit(col, row, QString::fromLatin1(text));
        }
        break;
      }
      default: {  // the debts: by account, by account and KOSGU, overdue with their dates
        const bool payables = f.report == ShippedForms::Form0503169K || f.report == ShippedForms::Form0503769K;
        const char* acc = payables ? acc302.constData() : acc205.constData();
        line(*e, 1, {{0, acc}, {2, "1234567.5"}, {4, "800"}, {6, "1200"}, {10, "150"}});
        line(*e, 2, {{0, acc}, {1, payables ? "221" : "130"}, {2, "500"}, {4, "800"}, {6, "1100"}});
        line(*e, 3, {{0, acc}, {2, "150"}, {3, "15.03.2024"}, {4, "Договор 0012"}});
      }
    }
    ASSERT_TRUE(e->c->WriteDataToDB()) << f.name << ": " << e->c->GetLastError().toStdString();
  }

  void enterAll() {
    for (const Form& f : kForms) ASSERT_NO_FATAL_FAILURE(enter(f)) << f.name;
  }
};

}  // namespace shippedentered
