#pragma once
// Rules of particular report forms: the padding routines a template names
// with "#ROWPADFUNC", their fixed accounts, and code helpers of the pickers
// and copy commands.
#include <QList>
#include <QString>

class TFieldMRList;

// True when Code has the form x00 and none of its sub-codes x10 .. x90,
// x91 .. x99 exists in Catalog.
bool CatalogCodeIsFree(const QString& Catalog, const QString& Code);
// Code when shorter than 18 characters; else 17 of them, from the first
// before 2016, from the fourth from 2016 on.
QString CutCode17(const QString& Code, int Year);
// "710" + Code for a code of 1 to 17 characters not beginning with "710".
QString AddPrefix710(const QString& Code);
QString IdsToCommaText(const QList<qint64>& Ids);

// The fixed accounts of mode 0, 1 or other (the group's position when a
// padding routine asks), as ids of the year's chart. SubCode is the open
// form's sub-code; the first form reads it from the open report.
void GetFixedAccountIds(int Mode, int Year, QList<qint64>& Ids);
void GetFixedAccountIds(int Mode, int Year, const QString& SubCode, QList<qint64>& Ids);

// One line per fixed account the group lacks.
void Pad779178(TFieldMRList& List, int nGrp, qint64 FinId);
// One line per fixed account set the group lacks (with the set's first account).
void Pad169769K(TFieldMRList& List, int nGrp, qint64 FinId);
