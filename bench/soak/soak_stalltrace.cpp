/*
 * Finds stalls of the user-interface thread and records where it was in them. A 1 ms timer stamps
 * `lastBeatNs_` each time that thread's event loop runs. A watchdog thread checks every 2 ms how
 * old that stamp is. Once it is older than the threshold, the watchdog sends SIGUSR2 to the
 * user-interface thread, whose handler fills `g_frames`, and then turns those frames into a short
 * text key counted in `stacks_`. `Stop` joins the watchdog before the timer stops, and the
 * destructor calls it.
 */
#include "soak/soak_stalltrace.h"

#include <QTimer>

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/e2e_sim.h"

namespace {

// One stack taken in the signal handler on the user-interface thread.
void* g_frames[48];
std::atomic<int> g_depth{0};
std::atomic<bool> g_taken{false};
pthread_t g_uiThread;

void OnSample(int) {
  // Runs on the interrupted user-interface thread. `g_taken` is stored after `g_depth`, so the
  // watchdog sees the depth once it sees the flag.
  g_depth = backtrace(g_frames, 48);
  g_taken = true;
}

// "module(mangled+0x12) [0x...]" -> the demangled name, or empty for a frame of a library.
std::string FrameName(const char* Symbol) {
  const std::string s = Symbol;
  const size_t open = s.find('('), plus = s.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return {};
  const std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  char* d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  std::string name = status == 0 && d ? d : mangled;
  std::free(d);
  return name;
}

}  // namespace

TSoakStallTrace::TSoakStallTrace(double ThresholdMs) : beat_(new QTimer(this)), thresholdMs_(ThresholdMs) {
  g_uiThread = pthread_self();
  struct sigaction sa {};
  sa.sa_handler = OnSample;
  // SA_RESTART resumes a system call that the sampling signal interrupted, instead of failing it.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGUSR2, &sa, nullptr);
  beat_->setTimerType(Qt::PreciseTimer);
  beat_->setInterval(1);
  // The beat fires only when the event loop gets to it, so the stamp's age is how long the loop
  // has been away.
  connect(beat_, &QTimer::timeout, this, [this] { lastBeatNs_ = MonotonicNs(); });
  lastBeatNs_ = MonotonicNs();
  beat_->start();
  watchdog_ = std::thread([this] { Watch(); });
}

TSoakStallTrace::~TSoakStallTrace() { Stop(); }

void TSoakStallTrace::Stop() {
  ending_ = true;
  if (watchdog_.joinable()) watchdog_.join();
  beat_->stop();
}

void TSoakStallTrace::Watch() {
  int64_t sampledBeat = -1;
  while (!ending_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int64_t last = lastBeatNs_;
    // A stall is sampled once. Later checks see the same stamp and skip until a new beat arrives.
    // For example, with a 100 ms threshold, a stamp 150 ms old is sampled once and then ignored.
    if (last == sampledBeat || static_cast<double>(MonotonicNs() - last) / 1e6 < thresholdMs_) continue;
    sampledBeat = last;  // one stack per stall
    g_taken = false;
    pthread_kill(g_uiThread, SIGUSR2);
    // Waits at most 50 × 200 µs = 10 ms for the handler. A stall whose stack did not arrive in
    // that time goes uncounted.
    for (int i = 0; i < 50 && !g_taken; ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!g_taken) continue;
    char** symbols = backtrace_symbols(g_frames, g_depth);
    if (!symbols) continue;
    std::string stack;
    int kept = 0;
    // Starts at frame 2, past the frames taken inside the signal handling. It keeps at most 8
    // frames of the program, innermost first, each cut to 90 characters.
    for (int i = 2; i < g_depth && kept < 8; ++i) {
      const std::string name = FrameName(symbols[i]);
      if (name.empty() || name.rfind("QMetaObject", 0) == 0 || name.rfind("QObject", 0) == 0) continue;
      stack += (kept ? " < " : "") + name.substr(0, 90);
      ++kept;
    }
    std::free(symbols);
    std::lock_guard<std::mutex> g(lock_);
    ++stacks_[stack.empty() ? std::string("(no frame of the program)") : stack];
  }
}

void TSoakStallTrace::Print(int Top) const {
  std::vector<std::pair<int, std::string>> list;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& [s, n] : stacks_) list.emplace_back(n, s);
  }
  // A reverse sort of (count, text) pairs gives the highest count first. Equal counts come in
  // descending text order.
  std::sort(list.rbegin(), list.rend());
  std::printf("user-interface thread's stacks in stalls over %.0f ms (most frequent first):\n", thresholdMs_);
  for (int i = 0; i < Top && i < static_cast<int>(list.size()); ++i)
    std::printf("  %4d x %s\n", list[static_cast<size_t>(i)].first, list[static_cast<size_t>(i)].second.c_str());
}
