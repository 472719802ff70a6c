#pragma once
// The report library's operations callable by name: the stored-data
// conversions (declared with TUtils, defined in Conversions.cpp) and
// TUtils.Total. The program registers them once at start, before the update
// scripts run.
void RegisterReportMethods();

#include <QString>

// What the last conversion changed: the stored sheets (one institution, report,
// period, kind of support and type each) and the lines it rewrote or moved.
struct TConversionCount {
  int sheets = 0;
  int lines = 0;
};
TConversionCount LastConversionCount();

// The message after a conversion run from the menu by its name
// ("Minus169_769All", "ChgAccountAll", "ChgDealtypeAll"): what the last run
// changed, or that there was nothing to change.
QString ConversionOutcomeText(const QString& MethodName);
