#pragma once
// Where the user-interface thread spends its stalls (SOAK_STALL_TRACE=1): a watchdog thread
// notices when that thread has not come back to its event loop for a while and takes its stack
// then; the stacks seen most often are printed at the end. A tool for finding the cause of a
// stall, not a measurement.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class QTimer;

class TSoakStallTrace : public QObject {
 public:
  // Samples the stack of a stall longer than ThresholdMs. Create on the user-interface thread.
  explicit TSoakStallTrace(double ThresholdMs);
  ~TSoakStallTrace() override;
  // Ends the sampling: what the run does after its measured time is not the program's stall.
  void Stop();
  // The most frequent stacks (the program's frames only), with their counts.
  void Print(int Top) const;

 private:
  void Watch();

  QTimer* beat_;
  double thresholdMs_;
  std::atomic<int64_t> lastBeatNs_{0};
  std::atomic<bool> ending_{false};
  std::thread watchdog_;
  mutable std::mutex lock_;
  std::map<std::string, int> stacks_;
};
