#pragma once
// Shared pieces of the end-to-end benchmarks: controller windows of the QX-405e family on the
// supply simulator (tools/psu-sim) over a pseudo-terminal in background mode or over TCP,
// clocks, and the event-loop waits.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "common/e2e_sim.h"
#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_msgdlg.h"
#include "window/Lnz2_led.h"
#include "window/Lnz2_psuwin.h"
#include "window/Lnz2_spin2.h"

namespace e2ebench {

enum class TLinkKind { SerialBackground, Tcp, SerialWait };

inline const char* KindName(TLinkKind K) {
  switch (K) {
    case TLinkKind::Tcp: return "TCP";
    case TLinkKind::SerialWait: return "serial wait";
    default: return "serial background";
  }
}

// CLOCK_MONOTONIC in seconds: the clock psu-sim --monotonic writes into its log.
inline double MonotonicSeconds() { return static_cast<double>(MonotonicNs()) * 1e-9; }

// Processor time of the program's own threads (the user-interface thread, the links' receive
// and polling threads, Qt's helper threads), seconds: the whole process less the threads that
// collect the simulators' output. Threads that have ended still count, to the nanosecond (the
// per-thread tick counts of /proc lost a helper thread's time when it ended, and were only
// 10 ms fine).
inline double ProgramThreadsCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9 - E2eReaderThreadsCpuSeconds();
}

// The process's resident memory, MiB (the simulators are processes of their own).
inline double ResidentMiB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> f = statm.readAll().split(' ');
  return f.size() > 1 ? f.at(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

inline bool PumpUntil(const std::function<bool()>& Done, int Ms) { return TE2eChild::Until(Done, Ms); }

// Runs the event loop for Ms (sleeping in it, not spinning).
inline void Pump(int Ms) {
  QEventLoop loop;
  QTimer::singleShot(Ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// Message boxes are written to standard error and answered OK: a benchmark never waits for a
// person.
inline void AnswerMessageBoxesOnConsole() {
  SetMessageResponder([](const TMessageRequest& r) {
    std::fprintf(stderr, "message box: %s\n", r.Text.toLocal8Bit().constData());
    return int(mrOk);
  });
}

// One controller: its simulator and its window.
struct TController {
  TLinkKind Kind = TLinkKind::Tcp;
  TE2eSim Sim;
  std::unique_ptr<TLnz2PsuWin> Win;

  // Starts the simulator with Extra options and opens a connected window on it. Poll delays as
  // in the setup dialog's "Screen refresh time" (Active, Standby).
  // Before connecting, Prepare may adjust the window (its engine) as a benchmark needs.
  bool Open(TLinkKind K, const QString& Name, const QStringList& Extra, int ActiveMs, int StandbyMs,
            const std::function<void(TLnz2PsuWin&)>& Prepare = {}) {
    Kind = K;
    QStringList args = K == TLinkKind::Tcp ? QStringList{"--tcp", "0"} : QStringList{"--pty"};
    args << Extra;
    if (!Sim.Start(args)) return false;
    TCtrlDef d = NewControllerDefaults();
    WriteText(d.LongDescr, Name);
    d.CtrlType = ctQX405e;
    d.PollingMode = pmTimer;
    d.PollDelay[0] = ActiveMs;
    d.PollDelay[1] = StandbyMs;
    if (K == TLinkKind::Tcp) {
      d.ConnectType = connEthernet;
      WriteText(d.IP, "127.0.0.1");
      d.IPPort = Sim.Port();
    } else {
      d.ConnectType = connSerial;
      d.RS232Mode = K == TLinkKind::SerialWait ? rmWait : rmBackground;
      d.BaudRate[0] = 115200;
      WriteText(d.COM1, Sim.Endpoint);
    }
    Win = std::make_unique<TLnz2PsuWin>(nullptr, d);
    Win->show();
    if (Prepare) Prepare(*Win);
    return Win->ConnectController();
  }

  bool ShowsManual() const { return Win->ledMan->IsOn() && Win->ldOn1->IsOn(); }
  bool ShowsComputer() const { return Win->ledRem->IsOn() && !Win->Locked(); }

  // The operator's move of the "Control" track bar from "Manual" up to "Computer".
  void ChooseComputerControl() { QTest::keyClick(Win->tbControl, Qt::Key_Up); }

  QPushButton* Button(int Digit, bool Up) const {
    TLnz2Spin2* d = Win->sp0->sp2[Digit];
    return Up ? d->bnUp : d->bnDn;
  }
};

inline double Percentile(std::vector<double> V, double P) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t k = std::min(V.size() - 1, static_cast<size_t>(P / 100.0 * static_cast<double>(V.size() - 1) + 0.5));
  return V[k];
}

}  // namespace e2ebench
