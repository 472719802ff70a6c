#pragma once
// Messages between the program's windows: Qt events carrying the numbers the
// windows have always used. They are only ever posted, never sent.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace qyv {

enum WindowMessage : int {
  WM_STARTUP = 1119,
  WM_UPDATEHINT = 1120,
  WM_WHATSNEW = 1121,
  WM_FITCHILD = 1122,
  WM_RESTOREINSTANCE = 1123,
  WM_NEWREPORTSHINT = 1124,
};

class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(int msg, qintptr wParam, qintptr lParam)
      : QEvent(static_cast<QEvent::Type>(msg)), wParam_(wParam), lParam_(lParam) {}
  qintptr wParam() const { return wParam_; }
  qintptr lParam() const { return lParam_; }

 private:
  qintptr wParam_;
  qintptr lParam_;
};

// Posts a window message to a receiver; it is delivered by the event loop.
inline void postWindowMessage(QObject* receiver, int msg, qintptr wParam = 1, qintptr lParam = 0) {
  if (receiver) QCoreApplication::postEvent(receiver, new WindowMessageEvent(msg, wParam, lParam));
}

inline bool isWindowMessage(const QEvent* e, int msg) { return e && int(e->type()) == msg; }

}  // namespace qyv
