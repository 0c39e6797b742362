/*
 * Measures steal time. A thread reads each processor's steal counter from /proc/stat every 5 ms.
 * It keeps the last 20 s of samples for `PausedMs` and one sample per second, for the whole run,
 * for `StolenMsEach`. Both readers take the same lock as the sampling thread.
 */
#include "soak/soak_steal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/e2e_sim.h"

namespace {
constexpr int kSampleMs = 5;
// 20000 / 5 = 4000 samples.
constexpr size_t kKeep = 20000 / kSampleMs;  // 20 s of history

// Steal ticks of each processor ("cpuN" lines of /proc/stat, 8th number).
std::vector<unsigned long long> ReadSteal() {
  std::vector<unsigned long long> out;
  FILE* f = std::fopen("/proc/stat", "re");
  if (!f) return out;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    // The "cpu" lines come first in /proc/stat, so reading stops at the first other line.
    if (std::strncmp(line, "cpu", 3) != 0) break;
    if (line[3] == ' ') continue;  // the machine's total
    unsigned long long v[8] = {};
    if (std::sscanf(line, "%*s %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7]) == 8)
      out.push_back(v[7]);
  }
  std::fclose(f);
  return out;
}
}  // namespace

TSoakSteal::TSoakSteal() {
  const long hz = ::sysconf(_SC_CLK_TCK);
  // With 100 ticks a second this gives 10 ms. If sysconf fails, the default of 10 ms stays.
  if (hz > 0) tickMs_ = 1000.0 / static_cast<double>(hz);
  thread_ = std::thread([this] { Run(); });
}

TSoakSteal::~TSoakSteal() {
  ending_ = true;
  thread_.join();
}

void TSoakSteal::Run() {
  while (!ending_) {
    TSample s{MonotonicNs(), ReadSteal()};
    {
      std::lock_guard<std::mutex> g(lock_);
      // A sample joins the per-second list only if it is at least 1 s after the last one kept
      // there.
      if (perSecond_.empty() || s.AtNs - perSecond_.back().AtNs >= 1000000000LL) perSecond_.push_back(s);
      samples_.push_back(std::move(s));
      if (samples_.size() > kKeep) samples_.pop_front();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSampleMs));
  }
}

double TSoakSteal::PausedMs(qint64 FromNs, qint64 ToNs) {
  std::lock_guard<std::mutex> g(lock_);
  const auto [before, after] = Around(samples_, FromNs, ToNs);
  if (!before || !after || before->Ticks.empty() || before->Ticks.size() != after->Ticks.size()) return 0;
  unsigned long long least = ~0ULL;
  // The minimum is taken because the whole machine stood still only as long as every processor
  // lost. For example, differences of 5, 3 and 4 ticks at 10 ms give (3 − 1) × 10 = 20 ms.
  for (size_t i = 0; i < before->Ticks.size(); ++i) least = std::min(least, after->Ticks[i] - before->Ticks[i]);
  // A counter moves in whole ticks: one tick of it may lie outside the gap.
  const double ms = std::max(0.0, (static_cast<double>(least) - 1.0) * tickMs_);
  largestMs_ = std::max(largestMs_, ms);
  return ms;
}

std::vector<double> TSoakSteal::StolenMsEach(qint64 FromNs, qint64 ToNs) {
  std::lock_guard<std::mutex> g(lock_);
  auto [before, after] = Around(perSecond_, FromNs, ToNs);
  // When no per-second sample has reached `ToNs` yet, the newest 5 ms sample ends the span.
  if (!after && !samples_.empty()) after = &samples_.back();
  std::vector<double> out;
  if (!before || !after || before->Ticks.size() != after->Ticks.size()) return out;
  for (size_t i = 0; i < before->Ticks.size(); ++i)
    out.push_back(static_cast<double>(after->Ticks[i] - before->Ticks[i]) * tickMs_);
  return out;
}
