#pragma once
// The link work of one controller in serial wait mode, on a thread of its own: writing a
// command, collecting the reply until the line is quiet, and the reset rule's pauses and
// reopening. A silent supply then costs its own worker the seconds of waiting, never the
// user-interface thread. The worker runs the tasks its engine hands it, one at a time, in
// order; a task reaches engine state only by posting back to the user-interface thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The reset rule, whoever runs it: try the exchange; while nothing came back and retries are
// left, take the links down, show the indicator red, pause, show it lime again and bring the
// links up; then try again. Pause returns false when the wait was called off, which ends the
// rule at once. Returns the last reply (empty when none came); Resets, when given, receives the
// number of resets it took.
struct TLnz2ResetSteps {
  std::function<std::string()> Attempt;
  std::function<void()> LinksDown;
  std::function<void(bool Ok)> Indicator;
  std::function<bool(int Ms)> Pause;
  std::function<void()> LinksUp;
};
std::string ExchangeWithResets(int Retries, int PauseMs, const TLnz2ResetSteps& Steps, int* Resets = nullptr);

class TLnz2LinkWorker {
 public:
  TLnz2LinkWorker();
  // Calls off everything and waits for the thread's end (at most the exchange under way).
  ~TLnz2LinkWorker();
  TLnz2LinkWorker(const TLnz2LinkWorker&) = delete;
  TLnz2LinkWorker& operator=(const TLnz2LinkWorker&) = delete;

  // Queues a task. A droppable task (a poll) is discarded by CallOff; the others (commands the
  // operator gave, closing a link) always run.
  void Post(std::function<void()> Task, bool Droppable);
  // Discards the droppable tasks not yet started and ends the pauses of the one under way.
  void CallOff();
  // Waits until nothing is queued or running.
  void WaitIdle();

  // For the running task: waits Ms; false (at once) when the wait was called off.
  bool Pause(int Ms);
  // For the running task: true once CallOff was asked after it started.
  bool CalledOff() const;

 private:
  struct TTask {
    std::function<void()> Run;
    bool Droppable = false;
  };
  void Loop();

  mutable std::mutex lock_;
  std::condition_variable wake_;   // new task, call-off or end
  std::condition_variable idle_;   // a task finished
  std::deque<TTask> tasks_;
  bool running_ = false;
  bool ending_ = false;
  uint64_t callOffs_ = 0;      // how many times CallOff was asked
  uint64_t runningSince_ = 0;  // callOffs_ when the running task started
  std::thread thread_;
};
