#pragma once
// The summary after a check run that found errors or warnings: the counts,
// then "Просмотреть" opens the results window over the entry window.
#include <QDialog>

class QLabel;
class QPushButton;
class TCheckEntryWindow;

// "Найдено 1 предупреждение и 3 ошибки", the words agreeing with their
// numbers, and a line on the rules not checked when there are any.
QString CheckSummaryText(int Warnings, int Errors, int NotChecked);

class TfrmCheckModeInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCheckModeInfo(TCheckEntryWindow* Entry, QWidget* Parent = nullptr);

  void InitCheckMode(quint16 WarningsCount, quint16 ErrorsCount, quint16 NotCheckedCount = 0);

  QLabel* lblCheckModeInfo;
  QPushButton* btnCheckModeInfoResults;
  QPushButton* btnCheckModeInfoExit;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void btnCheckModeInfoResultsClick();

  TCheckEntryWindow* FEntry;
  quint16 FWarningsCount = 0;
  quint16 FErrorsCount = 0;
  quint16 FNotCheckedCount = 0;
};
