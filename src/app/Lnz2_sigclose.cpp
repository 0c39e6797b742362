/*
 * Uses a self-pipe. The signal handler writes the signal number as one byte into one end of a
 * socket pair. The other end is watched by a QSocketNotifier, and Deliver reads it in the event
 * loop and passes each signal's name to the handler. The pair is global, so a closer built while
 * another exists installs nothing.
 */
#include "app/Lnz2_sigclose.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gPipe[2] = {-1, -1};

// Only what is safe inside a signal handler: one byte into the pipe.
void OnSignal(int Signal) {
  const unsigned char b = static_cast<unsigned char>(Signal);
  const int saved = errno;
  if (gPipe[0] >= 0) (void)!::write(gPipe[0], &b, 1);
  errno = saved;
}

QString SignalName(int Signal) {
  switch (Signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal ") + QString::number(Signal);
  }
}

}  // namespace

TLnz2SignalCloser::TLnz2SignalCloser(std::function<void(const QString&)> Handler, QObject* Parent)
    : QObject(Parent), handler_(std::move(Handler)) {
  if (gPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) return;
  notifier_ = new QSocketNotifier(gPipe[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Deliver(); });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // Handled once: a second request while closing gets the default action and ends the program.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

TLnz2SignalCloser::~TLnz2SignalCloser() {
  // A closer that installed nothing must not reset the handlers or close the pipe of the closer
  // that did.
  if (!notifier_) return;
  for (int s : kSignals) ::signal(s, SIG_DFL);
  delete notifier_;
  notifier_ = nullptr;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TLnz2SignalCloser::Deliver() {
  unsigned char b = 0;
  // Reads until the non-blocking socket is empty, so several signals that arrive before one
  // notification each reach the handler.
  while (::read(gPipe[1], &b, 1) == 1)
    if (handler_) handler_(SignalName(b));
}
