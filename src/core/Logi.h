#pragma once
// The import log window "Информация:": the lines of the import log, each
// red when it holds "Ошибка", else green when it holds "Успешно", else
// black. Created once at program start (frmLogi); the import window hands
// it the log of its controller (SetLogSource) and shows it with exec().
#include <QDialog>
#include <QStringList>

#include <functional>

class QPushButton;
class QTextEdit;

class TfrmLogi : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLogi(QWidget* parent = nullptr);

  // Where the log is read from at every showing; none shows an empty log.
  void SetLogSource(std::function<QStringList()> Source) { FLogSource = std::move(Source); }

  void btnOkClick() { accept(); }

  QTextEdit* RLogi = nullptr;
  QPushButton* btnOk = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // Fills RLogi from the log.
  void FormShow();
  std::function<QStringList()> FLogSource;
};

extern TfrmLogi* frmLogi;
