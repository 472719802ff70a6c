/*
 * Starts a private Xvfb server and an openbox manager in the constructor, then drives and reads
 * that display only through short-lived X tool processes run by tool(), each given environment()
 * so it talks to this display alone. ready_ is set only after the server has named its display and
 * the manager has claimed the root window; on any earlier failure the constructor returns with
 * why_ holding the reason. stacking() parses xprop output into Window records, and the wait
 * helpers poll it through waitFor(), which keeps the Qt event loop turning between checks. The
 * destructor stops the manager before the server.
 */
#include "Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <optional>

#include <csignal>
#include <sys/prctl.h>

namespace desktop {

void endWithTest(QProcess& p) {
  // PR_SET_PDEATHSIG is set in the child before it execs the program, so the kernel sends it
  // SIGKILL when its parent dies, even if the test crashes and no destructor runs.
  p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool waitFor(const std::function<bool()>& condition, int ms, int everyMs) {
  // The condition is checked before the deadline, so a condition that already holds succeeds even
  // with ms of zero, and expiry is only noticed after one more failed check.
  QDeadlineTimer deadline(ms);
  for (;;) {
    if (condition()) return true;
    if (deadline.hasExpired()) return false;
    // processEvents lets queued Qt work, such as QProcess notifications, run while polling; the
    // sleep then spaces the checks about everyMs apart.
    QCoreApplication::processEvents(QEventLoop::AllEvents, everyMs);
    QThread::msleep(everyMs);
  }
}

Desktop::Desktop() {
  // The server picks a free display itself and names it on its output.
  server_ = std::make_unique<QProcess>();
  server_->setProgram(QStringLiteral("Xvfb"));
  // -displayfd 1 makes Xvfb write the display number it chose to file descriptor 1, the standard
  // output read below; -noreset keeps the server from resetting when its last client, often a
  // short-lived tool, disconnects.
  server_->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
  server_->setProcessChannelMode(QProcess::SeparateChannels);
  endWithTest(*server_);
  server_->setStandardErrorFile(QProcess::nullDevice());
  server_->start();
  if (!server_->waitForStarted(30000)) {
    why_ = QStringLiteral("Xvfb does not start: ") + server_->errorString();
    return;
  }
  QByteArray out;
  QDeadlineTimer deadline(60000);
  // Reads until a full line arrives, the deadline passes or the server exits; a server that dies
  // leaves no newline, and the number check below then fails.
  while (!out.contains('\n') && !deadline.hasExpired() && server_->state() == QProcess::Running) {
    server_->waitForReadyRead(200);
    out += server_->readAllStandardOutput();
  }
  bool number = false;
  // For output "99\n", trimmed() gives "99" and display_ becomes ":99"; empty or non-numeric
  // output leaves number false.
  const int n = out.trimmed().toInt(&number);
  if (!number) {
    why_ = QStringLiteral("Xvfb names no display");
    return;
  }
  display_ = QStringLiteral(":") + QString::number(n);

  manager_ = std::make_unique<QProcess>();
  manager_->setProgram(QStringLiteral("openbox"));
  // environment() reads display_, so the display must be known before the manager is configured.
  manager_->setProcessEnvironment(environment());
  endWithTest(*manager_);
  manager_->setStandardOutputFile(QProcess::nullDevice());
  manager_->setStandardErrorFile(QProcess::nullDevice());
  manager_->start();
  if (!manager_->waitForStarted(30000)) {
    why_ = QStringLiteral("openbox does not start: ") + manager_->errorString();
    return;
  }
  // The manager runs once it names itself on the root window.
  if (!waitFor([this] { return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                   .contains("window id"); },
               60000, 100)) {
    why_ = QStringLiteral("openbox does not take the display");
    return;
  }
  ready_ = true;
}

Desktop::~Desktop() {
  // The manager is stopped before the server it runs on; each gets SIGTERM and ten seconds, then
  // SIGKILL. A null pointer occurs when the constructor returned before creating that process.
  for (auto* p : {manager_.get(), server_.get()}) {
    if (!p || p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(10000)) {
      p->kill();
      p->waitForFinished(10000);
    }
  }
}

QProcessEnvironment Desktop::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // DISPLAY points each child at this server, Qt is forced onto its xcb backend so a Wayland
  // session of the host is not used, and XAUTHORITY is dropped so no host cookie file is
  // consulted.
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("XAUTHORITY"));
  return env;
}

QByteArray Desktop::tool(const QString& program, const QStringList& args, int* exitCode) const {
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(program, args);
  // A program that does not start yields empty output and exit code -1.
  if (!p.waitForStarted(30000)) {
    if (exitCode) *exitCode = -1;
    return QByteArray();
  }
  QByteArray out;
  while (!p.waitForFinished(100)) out += p.readAllStandardOutput();
  out += p.readAllStandardOutput();
  // A crashed tool reports -1, not the exit code it left.
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return out;
}

QList<Window> Desktop::stacking() const {
  QList<Window> windows;
  const QByteArray list = tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  // xprop prints the ids after '#', as in "window id # 0x1a00006, 0x2000003"; without a '#',
  // because the property is absent or the tool failed, the list is empty.
  const qsizetype hash = list.indexOf('#');
  if (hash < 0) return windows;
  for (const QByteArray& part : list.mid(hash + 1).split(',')) {
    Window w;
    w.id = QString::fromLatin1(part.trimmed());
    // An empty piece, from trailing whitespace or an empty list, is skipped.
    if (w.id.isEmpty()) continue;
    const QString props = QString::fromUtf8(
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), w.id, QStringLiteral("_NET_WM_NAME"), QStringLiteral("_NET_WM_PID")}));
    // Built once; a window lacking either property keeps an empty title or pid 0, and escaped
    // quotes in a title are turned back into plain ones.
    static const QRegularExpression name(QStringLiteral("_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"\\n"));
    static const QRegularExpression pid(QStringLiteral("_NET_WM_PID\\(CARDINAL\\) = (\\d+)"));
    const auto n = name.match(props);
    if (n.hasMatch()) w.title = n.captured(1).replace(QLatin1String("\\\""), QLatin1String("\""));
    const auto p = pid.match(props);
    if (p.hasMatch()) w.pid = p.captured(1).toLongLong();
    windows << w;
  }
  return windows;
}

std::optional<Window> Desktop::waitForWindow(const QString& title, qint64 pid, int ms) const {
  std::optional<Window> found;
  waitFor([&] {
    const QList<Window> all = stacking();
    // Scans from the end, the top of the stacking order, so the topmost match wins; pid 0 accepts
    // any process.
    for (qsizetype i = all.size() - 1; i >= 0; --i)
      if (all[i].title == title && (pid == 0 || all[i].pid == pid)) {
        found = all[i];
        return true;
      }
    return false;
  }, ms, 100);
  // Empty when the wait ran out without a match.
  return found;
}

bool Desktop::waitForNoWindow(const QString& title, qint64 pid, int ms) const {
  return waitFor([&] {
    for (const Window& w : stacking())
      if (w.title == title && (pid == 0 || w.pid == pid)) return false;
    // An empty stacking list, including one from a failed xprop, counts as no window left.
    return true;
  }, ms, 20);
}

QStringList Desktop::shownWindows(qint64 pid) const {
  QStringList ids;
  const QByteArray out = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--pid"), QString::number(pid)});
  for (const QByteArray& line : out.split('\n'))
    if (!line.trimmed().isEmpty()) ids << QStringLiteral("0x") + QString::number(line.trimmed().toULongLong(), 16);
  return ids;
}

QRect Desktop::geometry(const QString& id) const {
  const QString info = QString::fromUtf8(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}));
  auto value = [&](const char* label) {
    const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
    // A label missing from the xwininfo output yields an empty capture and so 0.
    return re.match(info).captured(1).toInt();
  };
  return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

void Desktop::activate(const QString& id) const {
  // --sync makes xdotool return only once the window is active.
  tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
}

void Desktop::keys(const QStringList& names) const {
  // The 60 ms delay separates each key in names.
  tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
}

void Desktop::type(const QString& text) const {
  tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void Desktop::click(const QPoint& at) const {
  tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                   QStringLiteral("click"), QStringLiteral("1")});
}

bool Desktop::clickOnceLit(const QPoint& at) const {
  // The pixel is sampled before the pointer arrives; the click is sent only after the colour there
  // changes, and after 30 s without a change nothing is clicked.
  const QRgb before = screenshot().pixel(at);
  tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  if (!waitFor([&] { return screenshot().pixel(at) != before; }, 30000, 50)) return false;
  tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
  return true;
}

QImage Desktop::screenshot() const {
  // import writes the root window as PNG to its standard output; a failed run gives empty data and
  // so a null image.
  return QImage::fromData(tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
                          "PNG");
}

QString Desktop::saveScreenshot(const QString& name) const {
  // The folder sits under the current working directory and is created when missing; a shot of the
  // same name replaces the earlier file.
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("desktop-shots"));
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  screenshot().save(path);
  return path;
}

}  // namespace desktop
