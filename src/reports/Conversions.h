#pragma once
// The report library's operations callable by name: the stored-data
// conversions (declared with TUtils, defined in Conversions.cpp) and
// TUtils.Total. The program registers them once at start, before the update
// scripts run.
void RegisterReportMethods();
