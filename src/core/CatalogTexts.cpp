/*
 * Maps a catalog table name to the name shown to the user and to the menu path of the window that
 * fills that catalog. It then builds two user messages from these texts: a hint that a code is
 * chosen from the catalog, and the notice shown for an empty catalog. The path prefixes are put
 * together from shared constants, so each entry needs only its own tail.
 */
#include "core/CatalogTexts.h"

#include <QHash>

namespace {

// The menu path prefix, for example "Настройка → Справочники → План счетов" for ACCOUNT.
const QString kSettings = QStringLiteral("Настройка → Справочники → ");
const QString kClassification = kSettings + QStringLiteral("Бюджетная классификация → ");
const QString kOthers = kSettings + QStringLiteral("Прочие → ");

}  // namespace

TCatalogTexts CatalogTexts(const QString& Table) {
  // Built on the first call. An empty Window marks a catalog that no window fills, and
  // EmptyCatalogText then says that program updates fill it.
  static const QHash<QString, TCatalogTexts> texts = {
      {QStringLiteral("ACCOUNT"), {QStringLiteral("План счетов"), kSettings + QStringLiteral("План счетов")}},
      {QStringLiteral("FIN"),
       {QStringLiteral("Виды финансового обеспечения"), kClassification + QStringLiteral("Виды финансового обеспечения")}},
      {QStringLiteral("KOSGU"), {QStringLiteral("КОСГУ"), kClassification + QStringLiteral("КОСГУ")}},
      {QStringLiteral("KBK"), {QStringLiteral("КБК"), kClassification + QStringLiteral("КБК")}},
      {QStringLiteral("KGBK"), {QStringLiteral("Коды глав по БК"), kClassification + QStringLiteral("Коды глав по БК")}},
      {QStringLiteral("RAZDB"), {QStringLiteral("Разделы/подразделы"), kClassification + QStringLiteral("Разделы/подразделы")}},
      {QStringLiteral("ELEMB"),
       {QStringLiteral("Коды элемента бюджета"), kClassification + QStringLiteral("Коды элемента бюджета")}},
      {QStringLiteral("COMBINATIONS"),
       {QStringLiteral("Комбинации для ввода задолженностей"),
        kOthers + QStringLiteral("Комбинации для ввода задолженностей")}},
      {QStringLiteral("DEALTYPES"), {QStringLiteral("Типы сделок"), kOthers + QStringLiteral("Типы сделок")}},
      {QStringLiteral("SUBSIDIC"), {QStringLiteral("Целевые программы"), kOthers + QStringLiteral("Целевые программы")}},
      {QStringLiteral("FINVL"),
       {QStringLiteral("Виды финансовых вложений"), kOthers + QStringLiteral("Виды финансовых вложений")}},
      {QStringLiteral("OKATO"), {QStringLiteral("ОКАТО"), kOthers + QStringLiteral("ОКАТО")}},
      {QStringLiteral("ITSTR"),
       {QStringLiteral("Строки информационно-комм. технологий"),
        kOthers + QStringLiteral("Строки информационно-комм. технологий")}},
      // the catalogs the program's reference data bring
      {QStringLiteral("KVR"), {QStringLiteral("КВР"), QString()}},
      {QStringLiteral("BACC"), {QStringLiteral("Банковские счета"), QString()}},
      {QStringLiteral("OKVED"), {QStringLiteral("ОКВЭД"), QString()}},
      {QStringLiteral("GOSUSL"), {QStringLiteral("Государственные услуги"), QString()}},
      {QStringLiteral("CREASON"), {QStringLiteral("Причины"), QString()}},
      {QStringLiteral("KRDOCTYPE"), {QStringLiteral("Типы документов"), QString()}},
      {QStringLiteral("CTRLTYPE"), {QStringLiteral("Типы контроля"), QString()}},
  };
  // Keys are upper case, so "kbk" and "Kbk" both find KBK. An unknown table uses its own name as
  // Name and gets an empty Window.
  const auto it = texts.constFind(Table.toUpper());
  return it != texts.constEnd() ? *it : TCatalogTexts{Table, QString()};
}

QString CatalogTypingHint(const QString& Table) {
  // %1 takes the catalog name, for example "КБК", or the raw table name when the table is not in
  // the map.
  return QStringLiteral("Код не вводится с клавиатуры: он выбирается из справочника «%1» кнопкой «...» справа в ячейке.")
      .arg(CatalogTexts(Table).Name);
}

QString EmptyCatalogText(const QString& Table) {
  const TCatalogTexts t = CatalogTexts(Table);
  QString text = QStringLiteral("Справочник «%1» пуст: выбрать код не из чего.").arg(t.Name);
  // For example, KVR gives the updates sentence, while KBK names the window "Настройка →
  // Справочники → Бюджетная классификация → КБК".
  if (t.Window.isEmpty())
    text += QStringLiteral("\r\rОн заполняется обновлениями программы.");
  else
    text += QStringLiteral("\r\rЕго заполняет администратор в окне «%1».").arg(t.Window);
  return text;
}
