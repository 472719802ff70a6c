#pragma once
// Message boxes, file dialogs and the progress window go through one
// replaceable service. The program uses the standard one (Qt windows with
// Russian button texts); tests install a ScriptedDialogService that answers
// with scripted replies and records what was asked.
//
//   qyv::ScriptedDialogService d;          // installed until it goes out of scope
//   d.answer(qyv::dbYes);
//   gUtils->YesNoCancelDialog("...", 1);  // gives 6
//   EXPECT_EQ(d.messages[0].caption, "Вопрос");
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace qyv {

// Identifiers of message-box buttons, as the message boxes return them;
// dbCopy ("Копировать путь") is the program's own.
enum DialogButton : int { dbOk = 1, dbCancel = 2, dbYes = 6, dbNo = 7, dbCopy = 100 };

// Russian caption of a button ("ОК", "Отмена", "Да", "Нет", "Копировать путь").
QString dialogButtonText(int button);

struct MessageRequest {
  QString text;            // as the caller gave it ("\r" is a line break)
  QString caption;
  QList<int> buttons;      // DialogButton values, in the order shown
  int defaultButton = dbOk;
  QStringList buttonTexts; // captions in the order of buttons; empty: the standard ones
};

struct FileDialogRequest {
  enum Kind { Open, Save, Folder };
  Kind kind = Open;
  QString caption;
  QString folder;          // start folder or file
  QString filter;          // Qt filter text, e.g. "Excel (*.xls)"
};

struct ProgressRequest {
  int pos = 0;
  QString text;
  QString caption;
  bool canStop = false;
  bool modal = false;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows a modal box without an icon; gives the pressed button (Esc or the
  // window's close gives Cancel when there is one, else the default).
  virtual int message(const MessageRequest& request) = 0;
  // Path chosen, '' when cancelled.
  virtual QString fileDialog(const FileDialogRequest& request) = 0;
  // Progress hooks: a service that handles progress itself returns true /
  // a value; the standard one leaves it to the real progress window.
  virtual bool progress(const ProgressRequest& request) { return false; }
  virtual std::optional<bool> progressStopped() { return std::nullopt; }
};

// The installed service (the standard one unless replaced).
DialogService& dialogs();

// While the program ends on the system's request nothing waits for the user:
// every box is answered at once (also one already open when the end came)
// with "Нет" when it has one, else "Отмена", else its default button, and a
// file dialog is cancelled.
void setEnding(bool on);
bool ending();
int endingAnswer(const MessageRequest& request);
// Installs a service (not owned); nullptr brings back the standard one.
// Returns the one installed before.
DialogService* setDialogService(DialogService* service);

// Texts of the system use "\r" as the line break; Qt labels want "\n".
QString displayText(const QString& text);

// The window that owns boxes: the active window, else the main form.
QWidget* dialogOwner();
// The application's main form, set once by the program's entry.
void setMainForm(QWidget* form);
QWidget* mainForm();

class QtDialogService : public DialogService {
 public:
  int message(const MessageRequest& request) override;
  QString fileDialog(const FileDialogRequest& request) override;
};

class ScriptedDialogService : public DialogService {
 public:
  ScriptedDialogService();            // installs itself
  ~ScriptedDialogService() override;  // puts back the former service
  ScriptedDialogService(const ScriptedDialogService&) = delete;
  ScriptedDialogService& operator=(const ScriptedDialogService&) = delete;

  // Replies, used in order; a box without a scripted reply gets its default
  // button, a file dialog without one is cancelled.
  void answer(int button) { buttonReplies_.append(button); }
  void answerFile(const QString& path) { fileReplies_.append(path); }
  // Replies of progressStopped(), in order; false once they run out.
  void answerStopped(bool stopped) { stoppedReplies_.append(stopped); }
  // When set, progress goes to the real window (to test the window itself).
  void setRealProgress(bool real) { realProgress_ = real; }

  QList<MessageRequest> messages;
  QList<FileDialogRequest> fileRequests;
  QList<ProgressRequest> progressCalls;
  int stoppedQuestions = 0;

  int message(const MessageRequest& request) override;
  QString fileDialog(const FileDialogRequest& request) override;
  bool progress(const ProgressRequest& request) override;
  std::optional<bool> progressStopped() override;

 private:
  DialogService* previous_ = nullptr;
  QList<int> buttonReplies_;
  QStringList fileReplies_;
  QList<bool> stoppedReplies_;
  bool realProgress_ = false;
};

}  // namespace qyv
