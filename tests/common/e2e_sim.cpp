/*
 * Runs helper processes for end-to-end tests and measures how responsive the test's own
 * user-interface thread stays. TE2eChild spawns a program with three pipes and a reader thread
 * that collects stdout and stderr under a lock. TE2eSim parses that output as endpoint lines
 * followed by time-stamped log entries. TE2eSer2net writes a config for ser2net and waits until
 * its local TCP port accepts. Reader threads register their processor clocks for
 * E2eReaderThreadsCpuSeconds, and TE2eHeartbeat ticks a 1 ms timer on the UI thread to record the
 * largest gaps, with and without time spent waiting to run.
 */
#include "common/e2e_sim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

extern char** environ;

namespace {
// The reader threads' processor clocks, and the time of those that ended.
struct TReaderClocks {
  // Guards Running and EndedSeconds. Reader threads take it when they start and end, and the total
  // takes it when it is read.
  std::mutex Lock;
  std::vector<clockid_t> Running;
  // Processor seconds of readers that have already ended, banked because a thread's clock cannot
  // be read after it exits.
  double EndedSeconds = 0;
};
TReaderClocks& ReaderClocks() {
  static TReaderClocks clocks;
  return clocks;
}
double ClockSeconds(clockid_t Clock) {
  timespec ts{};
  // A clock that cannot be read counts as zero seconds.
  if (clock_gettime(Clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
// Counts the calling reader thread's processor time while it lives.
class TReaderClock {
 public:
  TReaderClock() {
    // Taken on the reader thread itself, so the id names that thread's processor clock.
    pthread_getcpuclockid(pthread_self(), &clock_);
    TReaderClocks& c = ReaderClocks();
    std::lock_guard<std::mutex> g(c.Lock);
    c.Running.push_back(clock_);
  }
  ~TReaderClock() {
    TReaderClocks& c = ReaderClocks();
    std::lock_guard<std::mutex> g(c.Lock);
    // In the destructor the calling thread is the reader itself, so its time is banked before its
    // entry leaves Running.
    c.EndedSeconds += ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    c.Running.erase(std::find(c.Running.begin(), c.Running.end(), clock_));
  }

 private:
  clockid_t clock_{};
};
}  // namespace

// The total is the banked time of ended readers plus the current time of each running one. For
// example, 0.30 s ended plus 0.05 s live gives 0.35.
double E2eReaderThreadsCpuSeconds() {
  TReaderClocks& c = ReaderClocks();
  std::lock_guard<std::mutex> g(c.Lock);
  double s = c.EndedSeconds;
  for (clockid_t k : c.Running) s += ClockSeconds(k);
  return s;
}

TE2eChild::~TE2eChild() { Stop(); }

bool TE2eChild::Start(const std::string& Program, const std::vector<std::string>& Args) {
  // Any earlier child and its reader are finished first, so stdin_, pid_ and reader_ refer to one
  // process at a time.
  Stop();  // a child started again: the earlier one and its reader are done with first
  {
    std::lock_guard<std::mutex> g(lock_);
    out_.clear();
    err_.clear();
  }
  // For each pair, [0] is the read end and [1] the write end. O_CLOEXEC keeps them out of any
  // other program started meanwhile.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The dup2 copies on 0, 1 and 2 do not carry close-on-exec, so the child keeps them.
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // Nothing else goes along (a build lock held by the test runner, other children's pipes): a
  // child left behind must never keep a lock of the machine.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  std::vector<char*> argv;
  // argv[0] is the program path, and the list ends in a null pointer as exec requires.
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child inherits this process's environment.
  const int rc = ::posix_spawn(&pid_, Program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // After a failed spawn, the ends that the parent kept are closed as well, so nothing is left
  // open.
  if (rc != 0) {
    pid_ = -1;
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return false;
  }
  // The new pid has not been waited for yet.
  reaped_ = false;
  stdin_ = in[1];
  // The reader owns the two read ends and closes each one when it reaches end of file.
  reader_ = std::thread([this, o = out[0], e = err[0]] { ReadLoop(o, e); });
  // Named, so that measurements of the program's own threads can leave it out.
  pthread_setname_np(reader_.native_handle(), kE2eReaderThreadName);
  return true;
}

void TE2eChild::ReadLoop(int OutFd, int ErrFd) {
  // Registers this thread's processor clock for as long as the loop runs.
  const TReaderClock counted;
  struct pollfd fds[2] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}};
  int open = 2;
  // Ends once both streams are closed, which happens when every holder of their write ends, the
  // child included, has closed them.
  while (open > 0) {
    // Blocks with no timeout; an interrupted wait simply retries.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // A retired stream has fd -1, which poll skips.
      if (fds[k].fd < 0 || !fds[k].revents) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard<std::mutex> g(lock_);
        std::string& s = k == 0 ? out_ : err_;
        s.append(buf, static_cast<size_t>(n));
        // Trims once the buffer exceeds twice the tail, keeping about the last tail_ bytes from a
        // line start. For example, with tail_ 100 and size 250, the search starts at 150; a
        // newline at 170 erases 171 bytes, leaving 79. With no newline, exactly 100 bytes remain.
        if (tail_ > 0 && s.size() > 2 * tail_) {
          const size_t from = s.find('\n', s.size() - tail_);
          s.erase(0, from == std::string::npos ? s.size() - tail_ : from + 1);
        }
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        // End of file, or a read error other than an interruption, retires the stream.
        fds[k].fd = -1;
        --open;
      }
    }
  }
}

bool TE2eChild::Running() {
  if (pid_ < 0 || reaped_) return false;
  int status = 0;
  // With WNOHANG, the pid is returned only once the child has exited. From then on reaped_ stops
  // further waits on that pid.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

// Polls every 5 ms and returns false once Ms has passed with the child still alive.
bool TE2eChild::WaitForExit(int Ms) {
  QElapsedTimer t;
  t.start();
  while (Running()) {
    if (t.elapsed() > Ms) return false;
    ::usleep(5000);
  }
  return true;
}

// SIGTERM comes first and SIGKILL follows after the grace period. Closing stdin and then joining
// makes Stop wait until the reader has seen end of file on both outputs.
void TE2eChild::Stop(int GraceMs) {
  if (pid_ >= 0 && Running()) {
    ::kill(pid_, SIGCONT);  // a paused child cannot act on SIGTERM
    ::kill(pid_, SIGTERM);
    if (!WaitForExit(GraceMs)) {
      ::kill(pid_, SIGKILL);
      WaitForExit(GraceMs);
    }
  }
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
  if (reader_.joinable()) reader_.join();
}

void TE2eChild::Pause() {
  if (Running()) ::kill(pid_, SIGSTOP);
}

void TE2eChild::Resume() {
  if (Running()) ::kill(pid_, SIGCONT);
}

bool TE2eChild::WriteLine(const std::string& Line) {
  if (stdin_ < 0) return false;
  const std::string l = Line + "\n";
  // The line plus its newline must go out in one write; a short write counts as failure.
  return ::write(stdin_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
}

void TE2eChild::KeepOutputTail(size_t Bytes) {
  std::lock_guard<std::mutex> g(lock_);
  // Zero keeps all output; otherwise the reader trims each stream as described in ReadLoop.
  tail_ = Bytes;
}

std::string TE2eChild::Stdout() const {
  std::lock_guard<std::mutex> g(lock_);
  return out_;
}

std::string TE2eChild::Stderr() const {
  std::lock_guard<std::mutex> g(lock_);
  return err_;
}

// Pumps the Qt event loop while waiting. After the timeout, Done is asked once more so that a
// completion at the last moment still counts.
bool TE2eChild::Until(const std::function<bool()>& Done, int Ms) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > Ms) return Done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once when nothing is pending; don't spin on the CPU.
    ::usleep(2000);
  }
  return true;
}

// ---------------------------------------------------------------- simulator

bool TE2eSim::Start(const QStringList& Args) {
  std::vector<std::string> args;
  for (const QString& a : Args) args.push_back(a.toStdString());
  if (!child_.Start(PSU_SIM_PATH, args)) return false;
  // In the two-endpoint mode the simulator prints two endpoint lines before its log.
  const int lines = Args.contains("heinzinger") ? 2 : 1;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 5000) {
    const QStringList out = QString::fromStdString(child_.Stdout()).split('\n');
    // Splitting gives one more piece than there are newlines, so more pieces than endpoint lines
    // means every endpoint line has ended.
    if (out.size() > lines) {  // each endpoint line complete
      Endpoint = out[0].trimmed();
      Endpoint2 = lines > 1 ? out[1].trimmed() : QString();
      return !Endpoint.isEmpty() && (lines == 1 || !Endpoint2.isEmpty());
    }
    if (!child_.Running()) return false;
    ::usleep(2000);
  }
  return false;
}

std::vector<TE2eLogEntry> TE2eSim::Entries() const {
  std::vector<TE2eLogEntry> list;
  std::istringstream in(Log());
  std::string line;
  while (std::getline(in, line)) {
    // Entries look like "seconds kind text"; for example, "1.250 rx HELLO" gives 1.25, "rx" and
    // "HELLO". A line with no text after the kind gets empty Text.
    const size_t a = line.find(' ');
    if (a == std::string::npos) continue;
    const size_t b = line.find(' ', a + 1);
    TE2eLogEntry e;
    char* end = nullptr;
    e.Seconds = std::strtod(line.c_str(), &end);
    // strtod must consume exactly the characters up to the first space, or the line is skipped.
    if (end != line.c_str() + a) continue;  // not a log entry (usage text, warnings)
    e.Kind = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) e.Text = line.substr(b + 1);
    list.push_back(std::move(e));
  }
  return list;
}

std::vector<std::string> TE2eSim::Received() const {
  std::vector<std::string> list;
  for (const TE2eLogEntry& e : Entries())
    if (e.Kind == "rx") list.push_back(e.Text);
  return list;
}

int TE2eSim::Count(const std::string& Kind, const std::string& Text, bool Prefix) const {
  int n = 0;
  for (const TE2eLogEntry& e : Entries())
    if (e.Kind == Kind && (Prefix ? e.Text.rfind(Text, 0) == 0 : e.Text == Text)) ++n;
  return n;
}

bool TE2eSim::WaitCount(const std::string& Kind, const std::string& Text, int N, int Ms, bool Prefix) {
  // Each poll parses the whole log again through Count.
  return TE2eChild::Until([&] { return Count(Kind, Text, Prefix) >= N; }, Ms);
}

// ---------------------------------------------------------------- ser2net

std::string TE2eSer2net::Program() {
  // Often installed under sbin, which a user's PATH may lack.
  QString p = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
  if (p.isEmpty())
    p = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                    QStringLiteral("/usr/local/sbin")});
  return p.toStdString();
}

namespace {
// True when something accepts connections on the loopback port.
bool Accepts(int Port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  struct sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}
}  // namespace

bool TE2eSer2net::Start(const QString& Device, const QString& Folder, int PortWanted) {
  const std::string program = Program();
  if (program.empty()) return false;
  // A requested port of 0 or less means a port is picked with E2eFreePort.
  Port = PortWanted > 0 ? PortWanted : E2eFreePort();
  if (Port <= 0) return false;
  const QString config = QDir(Folder).filePath(QStringLiteral("ser2net.yaml"));
  const QString pidFile = QDir(Folder).filePath(QStringLiteral("ser2net.pid"));
  QFile f(config);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(QStringLiteral("%YAML 1.1\n---\n"
                         "connection: &psu\n"
                         "  accepter: telnet,tcp,127.0.0.1,%1\n"
                         "  connector: serialdev,%2,115200n81,local\n")
              .arg(Port)
              .arg(Device)
              .toUtf8());
  f.close();
  if (!child_.Start(program, {"-n", "-d", "-u", "-c", config.toStdString(), "-P", pidFile.toStdString()}))
    return false;
  QElapsedTimer t;
  t.start();
  // Ready as soon as the port accepts a connection; gives up if the child exits or after 5 s.
  while (t.elapsed() < 5000) {
    if (!child_.Running()) return false;
    if (Accepts(Port)) return true;
    ::usleep(20000);
  }
  return false;
}

// Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reads
// back. Returns 0 on any failure.
int E2eFreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  struct sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// ---------------------------------------------------------------- heartbeat

qint64 MonotonicNs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Nanoseconds since an arbitrary fixed point; only differences are used.
  return static_cast<qint64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The file is opened here, because /proc/thread-self resolves to the thread that opens it, which
// here is the constructing thread.
TE2eHeartbeat::TE2eHeartbeat() : timer_(new QTimer()) {
  // Opened on the user-interface thread: the file stays bound to that thread.
  schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  timer_->setTimerType(Qt::PreciseTimer);
  // Fires every millisecond, and each beat measures the time since the previous one.
  timer_->setInterval(1);
  QObject::connect(timer_, &QTimer::timeout, [this] {
    const qint64 now = MonotonicNs();
    const qint64 wait = RunQueueWaitNs();
    if (lastNs_ != 0) {
      const double gap = static_cast<double>(now - lastNs_) / 1e6;
      // The own gap is the gap minus the growth of run-queue wait, which is time the thread was
      // ready but not scheduled. For example, a 20 ms gap with the wait risen by 12 ms gives 8 ms.
      // If either reading failed, the whole gap counts.
      double own = wait >= 0 && lastWaitNs_ >= 0 ? gap - static_cast<double>(wait - lastWaitNs_) / 1e6 : gap;
      // Own gaps over 15 ms also lose the time the callback reports the machine as paused in that
      // interval, but never drop below zero.
      if (own > 15 && MachinePausedMs) own = std::max(0.0, own - MachinePausedMs(lastNs_, now));
      maxGapMs_ = std::max(maxGapMs_, gap);
      maxOwnGapMs_ = std::max(maxOwnGapMs_, own);
      // The comparison adds 0 or 1.
      gapsOver_ += gap > overMs_;
      ownGapsOver_ += own > overMs_;
    }
    lastNs_ = now;
    lastWaitNs_ = wait;
    ++beats_;
  });
  timer_->start();
}

TE2eHeartbeat::~TE2eHeartbeat() {
  delete timer_;
  if (schedstat_ >= 0) ::close(schedstat_);
}

// The first two numbers of the file are the processor time and the run-queue wait. Reading with
// pread at offset 0 gets fresh values each call without seeking.
qint64 TE2eHeartbeat::RunQueueWaitNs() const {
  if (schedstat_ < 0) return -1;
  // "cpu-time-ns run-queue-wait-ns timeslices"
  char buf[96];
  const ssize_t n = ::pread(schedstat_, buf, sizeof buf - 1, 0);
  if (n <= 0) return -1;
  buf[n] = 0;
  unsigned long long cpu = 0, wait = 0;
  if (std::sscanf(buf, "%llu %llu", &cpu, &wait) != 2) return -1;
  return static_cast<qint64>(wait);
}

void TE2eHeartbeat::Reset() {
  // A zero last time makes the next beat only set the baselines, so no gap spans the reset.
  lastNs_ = 0;
  // -1 marks that there is no earlier wait reading, so the first measured gap after a reset counts
  // in full.
  lastWaitNs_ = -1;
  maxGapMs_ = 0;
  maxOwnGapMs_ = 0;
  gapsOver_ = 0;
  ownGapsOver_ = 0;
  beats_ = 0;
}
