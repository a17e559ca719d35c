#include "CancelSignals.h"

#include "SafeFile.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quo::host {
namespace {

constexpr int kCancelledExit = 3;

// The handler may only do async-signal-safe work: it raises the flag and writes a byte that
// wakes whatever event loop runs, a modal one included.
int g_wake[2] = {-1, -1};

void onSignal(int) {
  if (cancelRequested().exchange(true)) _exit(kCancelledExit);
  const int saved = errno;
  if (g_wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

void closeWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->close();
}

// After a cancel, a window the plug-in goes on to show (its dialog after a welcome box) closes too.
class CloseLateWindows : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* obj, QEvent* event) override {
    if (event->type() == QEvent::Show && obj->isWidgetType() && cancelRequested()) {
      auto* w = static_cast<QWidget*>(obj);
      if (w->isWindow()) QTimer::singleShot(0, w, [w] { w->close(); });
    }
    return false;
  }
};

}  // namespace

void installCancelSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void watchCancelSignals() {
  QCoreApplication* app = QCoreApplication::instance();
  static QCoreApplication* watched = nullptr;
  if (!app || app == watched || g_wake[0] < 0) return;
  watched = app;
  auto* notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[64];
    while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
    closeWindows();
  });
  app->installEventFilter(new CloseLateWindows(app));
}

}  // namespace quo::host
