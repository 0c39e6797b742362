/*
 * Runs a controller's link tasks on one thread in posting order, and holds the reset-and-retry
 * loop. callOffs_ counts call-offs and runningSince_ copies it as each task starts, so Pause and
 * CalledOff react only to call-offs made after that start.
 */
#include "control/Lnz2_linkworker.h"

#include <chrono>

std::string ExchangeWithResets(int Retries, int PauseMs, const TLnz2ResetSteps& Steps, int* Resets) {
  std::string reply;
  int tries = 0;
  // With Retries 2 and a silent device there are three attempts and two resets, *Resets is 2 and
  // the reply is empty. A called-off pause ends the loop with the links down and the indicator
  // red.
  for (;;) {
    reply = Steps.Attempt();
    if (!reply.empty() || tries >= Retries) break;
    ++tries;
    Steps.LinksDown();
    Steps.Indicator(false);
    if (!Steps.Pause(PauseMs)) break;
    Steps.Indicator(true);
    Steps.LinksUp();
  }
  if (Resets) *Resets = tries;
  return reply;
}

// thread_ is declared last, so every other member exists before Loop runs.
TLnz2LinkWorker::TLnz2LinkWorker() : thread_([this] { Loop(); }) {}

TLnz2LinkWorker::~TLnz2LinkWorker() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ending_ = true;
    ++callOffs_;
    std::erase_if(tasks_, [](const TTask& t) { return t.Droppable; });
  }
  wake_.notify_all();
  thread_.join();
}

void TLnz2LinkWorker::Post(std::function<void()> Task, bool Droppable) {
  {
    std::lock_guard<std::mutex> g(lock_);
    tasks_.push_back({std::move(Task), Droppable});
  }
  wake_.notify_all();
}

void TLnz2LinkWorker::CallOff() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ++callOffs_;
    std::erase_if(tasks_, [](const TTask& t) { return t.Droppable; });
  }
  wake_.notify_all();
}

void TLnz2LinkWorker::WaitIdle() {
  std::unique_lock<std::mutex> g(lock_);
  idle_.wait(g, [this] { return tasks_.empty() && !running_; });
}

bool TLnz2LinkWorker::Pause(int Ms) {
  std::unique_lock<std::mutex> g(lock_);
  const uint64_t since = runningSince_;
  // wait_for returns true when the predicate held, so a call-off returns false at once and a
  // timeout returns true.
  return !wake_.wait_for(g, std::chrono::milliseconds(Ms), [&] { return callOffs_ != since; });
}

bool TLnz2LinkWorker::CalledOff() const {
  std::lock_guard<std::mutex> g(lock_);
  return callOffs_ != runningSince_;
}

void TLnz2LinkWorker::Loop() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    wake_.wait(g, [this] { return ending_ || !tasks_.empty(); });
    // Tasks that must run (closing a port) still run at the end.
    if (tasks_.empty()) break;
    TTask task = std::move(tasks_.front());
    tasks_.pop_front();
    running_ = true;
    runningSince_ = callOffs_;
    // Running the task unlocked lets Post and CallOff proceed during a long exchange.
    g.unlock();
    task.Run();
    task.Run = nullptr;  // whatever the task holds is released off the lock
    g.lock();
    running_ = false;
    idle_.notify_all();
  }
  idle_.notify_all();
}
