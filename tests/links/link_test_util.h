#pragma once
// Helpers for the link tests: a pseudo-terminal standing in for a serial device, a receiver
// that records what a link reports, and waiting while the event loop runs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "links/Lnz2_linkif.h"

// Runs the event loop until Done() holds or TimeoutMs passed; returns Done().
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > TimeoutMs) return Done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline void PumpFor(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The device end of a serial line: the master of a pseudo-terminal pair. The test keeps the
// slave open as well, so the line stays up while the link closes and reopens it.
struct TPtyDevice {
  int Master = -1;
  int Slave = -1;
  QString Path;

  TPtyDevice() {
    char name[256] = {};
    struct termios raw {};
    ::cfmakeraw(&raw);
    if (::openpty(&Master, &Slave, name, &raw, nullptr) == 0) Path = QString::fromLocal8Bit(name);
  }
  ~TPtyDevice() {
    CloseMaster();
    if (Slave >= 0) ::close(Slave);
  }
  void CloseMaster() {
    if (Master >= 0) ::close(Master);
    Master = -1;
  }
  void Send(const std::string& Bytes) const {
    size_t done = 0;
    while (done < Bytes.size()) {
      const ssize_t w = ::write(Master, Bytes.data() + done, Bytes.size() - done);
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }
  // Whatever the link wrote, collected until the line was quiet for QuietMs.
  std::string Receive(int QuietMs = 150) const {
    std::string out;
    char buf[512];
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(Master, &set);
      struct timeval tv {QuietMs / 1000, (QuietMs % 1000) * 1000};
      if (::select(Master + 1, &set, nullptr, nullptr, &tv) <= 0) break;
      const ssize_t r = ::read(Master, buf, sizeof buf);
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
};

// Records a link's notifications in order; each test may add behaviour through the hooks.
struct TRecordingReceiver : TLinkReceiver {
  struct TEvent {
    char Kind;  // 'C' char, 'L' line, 'O' overflow, 'X' lost
    int Value;
    int MessageId;
  };
  std::vector<TEvent> Events;
  std::function<void(const TEvent&)> Hook;

  void Add(char Kind, int Value, int Id) {
    Events.push_back({Kind, Value, Id});
    if (Hook) Hook(Events.back());
  }
  void LinkChar(int Byte, int Id) override { Add('C', Byte, Id); }
  void LinkLine(int Length, int Id) override { Add('L', Length, Id); }
  void LinkOverflow(int Id) override { Add('O', 0, Id); }
  void LinkLost(int Id) override { Add('X', 0, Id); }

  int Count(char Kind) const {
    int n = 0;
    for (const auto& e : Events) n += e.Kind == Kind;
    return n;
  }
};
