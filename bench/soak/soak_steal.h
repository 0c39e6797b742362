#pragma once
// Time the machine itself did not run (a virtual machine's "steal": its host ran something
// else). A thread reads the processors' steal counters every few milliseconds, so that a stall
// of the user-interface thread can be told apart from a pause of the whole machine.

#include <QtGlobal>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TSoakSteal {
 public:
  TSoakSteal();
  ~TSoakSteal();
  // The milliseconds every processor lost to steal between two monotonic times (ns), less the
  // counters' resolution, so that it never excuses more than was surely lost; 0 when unknown.
  double PausedMs(qint64 FromNs, qint64 ToNs);
  // The most that PausedMs found for one gap.
  double LargestMs() const { return largestMs_; }
  // Each processor's steal between two monotonic times (ns), from one sample a second kept for
  // the whole run: for telling, after the fact, whether the machine stood still around an event.
  std::vector<double> StolenMsEach(qint64 FromNs, qint64 ToNs);

 private:
  struct TSample {
    qint64 AtNs;
    std::vector<unsigned long long> Ticks;  // steal per processor
  };
  void Run();
  // The last sample at or before From and the first at or after To (null where none).
  template <class TList>
  static std::pair<const TSample*, const TSample*> Around(const TList& Samples, qint64 FromNs, qint64 ToNs) {
    const TSample* before = nullptr;
    const TSample* after = nullptr;
    for (const TSample& s : Samples) {
      if (s.AtNs <= FromNs) before = &s;
      if (s.AtNs >= ToNs && !after) after = &s;
    }
    return {before, after};
  }

  std::atomic<bool> ending_{false};
  std::mutex lock_;
  std::deque<TSample> samples_;
  std::vector<TSample> perSecond_;
  double largestMs_ = 0;
  double tickMs_ = 10;
  std::thread thread_;
};
