/*
 * Gives the application its window icon from the program folder and installs Qt's Russian "qtbase"
 * translation once per process.
 */
#include "shell/AppResources.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/base/AppPath.h"

const char* const kProgramIconFile = "qyv.svg";

bool SetUpApplicationResources(QApplication& app) {
  QApplication::setWindowIcon(QIcon(qyv::appDir() + QString::fromLatin1(kProgramIconFile)));
  // Loaded once for the process: the translator lives as long as the program.
  static QTranslator* qt = nullptr;
  // A later call only sets the icon again; a failed load deletes the translator and leaves qt
  // null, so the next call tries again.
  if (qt) return true;
  auto* t = new QTranslator(&app);
  if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  qt = t;
  return true;
}
