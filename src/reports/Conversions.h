#pragma once
// The report library's operations callable by name: the stored-data
// conversions (declared with TUtils, defined in Conversions.cpp) and
// TUtils.Total. The program registers them once at start, before the update
// scripts run.
void RegisterReportMethods();

#include <QString>

// The message after a conversion run from the menu by its name
// ("Minus169_769All", "ChgAccountAll", "ChgDealtypeAll"): what the last run
// changed, or that there was nothing to change.
QString ConversionOutcomeText(const QString& MethodName);
