#pragma once
// How the entry window names a catalog to the user: its name, and the menu
// command of the window in which the administrator fills it, as the main
// window's menu "Настройка -> Справочники" offers them.
#include <QString>

struct TCatalogTexts {
  QString Name;    // "КБК"
  QString Window;  // "Настройка → Справочники → Бюджетная классификация → КБК"; empty: no window fills it
};

// The texts of a catalog table (KBK, KOSGU, ACCOUNT ...); its table name
// when the program does not name it.
TCatalogTexts CatalogTexts(const QString& Table);

// What a key typed into a cell chosen from the catalog says.
QString CatalogTypingHint(const QString& Table);

// What the picker of an empty catalog says in its place.
QString EmptyCatalogText(const QString& Table);
