#pragma once
// Helpers for the end-to-end tests and benchmarks: the supply simulator (tools/psu-sim) and
// Debian's ser2net as child processes, watched from a thread of their own so their output is
// collected even while the user-interface thread is blocked in a serial exchange.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The name of the threads that collect the simulators' output (a test's, not the program's).
inline constexpr const char* kE2eReaderThreadName = "e2e-sim-reader";

// The processor time of those threads so far, seconds: the running ones and the ones that ended.
double E2eReaderThreadsCpuSeconds();

// A child process with its standard input writable and its standard output and error collected.
class TE2eChild {
 public:
  TE2eChild() = default;
  ~TE2eChild();
  TE2eChild(const TE2eChild&) = delete;
  TE2eChild& operator=(const TE2eChild&) = delete;

  // Starts Program with Args (no shell). False when it could not be started.
  bool Start(const std::string& Program, const std::vector<std::string>& Args);
  // Ends the child: SIGTERM, then SIGKILL after GraceMs. Safe to call twice.
  void Stop(int GraceMs = 3000);
  bool Running();
  // Waits up to Ms for the child to end by itself.
  bool WaitForExit(int Ms);
  // SIGSTOP / SIGCONT: a device that is there but does nothing at all.
  void Pause();
  void Resume();
  // One line on the child's standard input (a line feed is added).
  bool WriteLine(const std::string& Line);

  std::string Stdout() const;
  std::string Stderr() const;
  // Keeps only about the last Bytes of each output (whole lines) instead of all of it, so a child
  // that logs for hours does not grow the collecting process. 0: keep everything.
  void KeepOutputTail(size_t Bytes);
  // Runs the Qt event loop until Done() holds or Ms passed; returns Done().
  static bool Until(const std::function<bool()>& Done, int Ms);

  pid_t Pid() const { return pid_; }

 private:
  void ReadLoop(int OutFd, int ErrFd);

  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1;
  std::thread reader_;
  mutable std::mutex lock_;
  std::string out_, err_;
  size_t tail_ = 0;
};

// One command as the simulator logged it: "SECONDS KIND TEXT".
struct TE2eLogEntry {
  double Seconds = 0;
  std::string Kind;  // rx, rx-ignored, control, connect, disconnect, drop...
  std::string Text;
};

// The supply simulator on a pseudo-terminal or a TCP port of 127.0.0.1.
class TE2eSim {
 public:
  // Args as for psu-sim ("--pty", "--tcp", "0", "--rate", "6553"...). Waits for the endpoint
  // (both endpoints of a Heinzinger pair).
  bool Start(const QStringList& Args);
  void Stop() { child_.Stop(); }
  // Run-time control line ("silent", "ok", "cut 20", "drop"...).
  bool Control(const std::string& Line) { return child_.WriteLine(Line); }
  TE2eChild& Child() { return child_; }

  // The pseudo-terminal's path, or the TCP port as text.
  QString Endpoint;
  // The second pseudo-terminal of a Heinzinger pair (its commands are logged as "rx2").
  QString Endpoint2;
  int Port() const { return Endpoint.toInt(); }

  std::string Log() const { return child_.Stderr(); }
  std::vector<TE2eLogEntry> Entries() const;
  // The commands received ("rx" entries), in order.
  std::vector<std::string> Received() const;
  // Entries of Kind whose text is Text (or starts with it when Prefix).
  int Count(const std::string& Kind, const std::string& Text, bool Prefix = false) const;
  // Waits (running the event loop) until Count(...) reaches N.
  bool WaitCount(const std::string& Kind, const std::string& Text, int N, int Ms, bool Prefix = false);

 private:
  TE2eChild child_;
};

// ser2net in the foreground, offering a pseudo-terminal as a telnet port on 127.0.0.1.
class TE2eSer2net {
 public:
  // The ser2net program, or empty when it is not installed.
  static std::string Program();
  // Writes the configuration into Folder and starts ser2net on PortWanted (0: a free port);
  // waits until the port accepts.
  bool Start(const QString& Device, const QString& Folder, int PortWanted = 0);
  void Stop() { child_.Stop(); }
  int Port = 0;
  TE2eChild& Child() { return child_; }

 private:
  TE2eChild child_;
};

// A TCP port of 127.0.0.1 that was free a moment ago.
int E2eFreePort();

// The longest gap between the beats of a 1 ms timer on the user-interface thread: how long that
// thread was kept from its event loop. On a machine busy with other work part of a gap is time
// the thread was ready but waited for a processor (the kernel's run-queue wait): MaxOwnGapMs
// leaves that part out, so it is the time the program itself kept the thread busy or blocked.
class QTimer;
// The clock of the heartbeat's beats (CLOCK_MONOTONIC, ns): what is compared with them uses it.
qint64 MonotonicNs();
class TE2eHeartbeat {
 public:
  TE2eHeartbeat();
  ~TE2eHeartbeat();
  // Forgets the gaps seen so far.
  void Reset();
  double MaxGapMs() const { return maxGapMs_; }
  // The largest gap less the run-queue wait inside it (equal to MaxGapMs where the kernel does
  // not report that wait).
  double MaxOwnGapMs() const { return maxOwnGapMs_; }
  // Gaps longer than Ms, and how many of them remain longer once the run-queue wait is left out.
  void CountGapsOver(double Ms) { overMs_ = Ms; }
  long GapsOver() const { return gapsOver_; }
  long OwnGapsOver() const { return ownGapsOver_; }
  long Beats() const { return beats_; }
  // Where the machine itself may stop running (a virtual machine whose host runs something
  // else): the milliseconds it did not run between two monotonic times (ns). Left out of the
  // own gaps over 15 ms as the run-queue wait is.
  std::function<double(qint64 FromNs, qint64 ToNs)> MachinePausedMs;

 private:
  // The thread's run-queue wait so far (ns), or -1.
  qint64 RunQueueWaitNs() const;

  QTimer* timer_;
  int schedstat_ = -1;
  qint64 lastNs_ = 0;
  qint64 lastWaitNs_ = -1;
  double maxGapMs_ = 0;
  double maxOwnGapMs_ = 0;
  double overMs_ = 1e300;
  long gapsOver_ = 0;
  long ownGapsOver_ = 0;
  long beats_ = 0;
};
