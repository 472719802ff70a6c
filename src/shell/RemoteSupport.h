#pragma once
// The remote-support command: the tool "nrdn_qs.exe" of the program folder,
// fetched from the update server (signed) the first time, started afresh.
#include <QString>

class QWidget;

// The tool's file name, in the program folder and on the server ("update/").
extern const QString kRemoteSupportTool;

void RemoteSupport(QWidget* Owner);
