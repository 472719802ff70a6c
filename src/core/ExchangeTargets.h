#pragma once
// The places exchange files go to or come from: the exchange server, a
// folder, and the removable drives of the machine.
#include <QString>
#include <QStringList>

// Where the kernel's views are read from; tests point them at fixture trees.
struct SystemRoots {
  QString proc = QStringLiteral("/proc");
  QString sys = QStringLiteral("/sys");
};

// Mount points (each ending in "/", sorted) of file systems on drives that
// are removable, on a USB or FireWire bus, or memory cards.
QStringList RemovableDriveRoots(const SystemRoots& roots = SystemRoots());

// "Сервер обмена", then lastExportFolder (or programDir + "Export/" when it
// is empty), then, unless noRemovableDrives, RemovableDriveRoots(roots).
QStringList ExchangeTargets(const QString& lastExportFolder, const QString& programDir,
                            bool noRemovableDrives, const SystemRoots& roots = SystemRoots());
