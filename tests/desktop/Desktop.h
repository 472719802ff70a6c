#pragma once
// A real desktop for the programs: an X server of the test's own (Xvfb on a
// display number it picks itself), the openbox window manager on it, X input
// through xdotool (XTEST), and what is on the screen read back by window
// titles, the manager's stacking order and screenshots. Every wait is for a
// condition, with a generous bound.
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace desktop {

// A top-level window the manager knows: its X id, title and process.
struct Window {
  QString id;  // "0x1a00006"
  QString title;
  qint64 pid = 0;
};

class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool ready() const { return ready_; }
  const QString& why() const { return why_; }
  QString display() const { return display_; }
  // The environment of a program shown here.
  QProcessEnvironment environment() const;

  // The managed windows, bottom to top of the stacking order.
  QList<Window> stacking() const;
  // The first window (from the top) whose title matches exactly, of the
  // process when pid is given; waits up to ms for it.
  std::optional<Window> waitForWindow(const QString& title, qint64 pid = 0, int ms = 60000) const;
  // Waits until no window of that title (of the process) is left.
  bool waitForNoWindow(const QString& title, qint64 pid = 0, int ms = 60000) const;
  // The X windows of the process that are shown, managed or not (menus and
  // other pop-ups are not).
  QStringList shownWindows(qint64 pid) const;
  // The window's place on the screen, its frame excluded.
  QRect geometry(const QString& id) const;

  // X input: keys as xdotool names them ("Return", "alt+Cyrillic_er"),
  // typed text, a click of the left button at a point of the screen.
  void activate(const QString& id) const;
  void keys(const QStringList& names) const;
  void type(const QString& text) const;
  void click(const QPoint& at) const;
  // Moves the pointer to the point, waits until what is there lights up
  // under it (a menu item), then clicks; false when nothing lit up.
  bool clickOnceLit(const QPoint& at) const;

  // The whole screen.
  QImage screenshot() const;
  // Saves a screenshot under the name in the folder of the test's pictures
  // (kept after the run) and returns its path.
  QString saveScreenshot(const QString& name) const;

  // Runs an X tool on the display; its standard output.
  QByteArray tool(const QString& program, const QStringList& args, int* exitCode = nullptr) const;

 private:
  bool ready_ = false;
  QString why_;
  QString display_;
  std::unique_ptr<QProcess> server_, manager_;
};

// Makes the process end with the test process, however that ends.
void endWithTest(QProcess& p);

// Polls the condition until it holds or ms have passed.
bool waitFor(const std::function<bool()>& condition, int ms, int everyMs = 50);

}  // namespace desktop
