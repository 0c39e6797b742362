#pragma once
// The soak run's fault schedule, on a thread of its own so that starting and stopping
// simulators never holds up the program's user-interface thread. Each controller goes through
// its episodes one after another: the fault starts once the window shows the controller up,
// ends after its time (the supply sound again, or back), and the next one waits until the
// program has the controller back (connected, replies read again) and a pause has passed.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "soak/soak_device.h"
#include "soak/soak_schedule.h"
#include "soak/soak_watch.h"

struct TSoakRecord {
  int Controller = 0;
  TSoakEpisode Episode;
  double Start = 0;       // the fault began (seconds since the run's start)
  double End = 0;         // the supply was sound again, or back
  double Recovered = -1;  // the program had the controller back; -1: not within the limit
  bool LossShown = false; // the window showed the link lost during the episode
  // The wait-mode reset rule had the supply back before a loss was due (the log says so).
  bool HealedByResets = false;
};

class TSoakFaults {
 public:
  // The program gets this long after a fault ended to have the controller back.
  static constexpr double kRecoveryLimitS = 90;

  TSoakFaults(std::vector<TSoakDevice*> Devices, std::vector<TSoakLive*> Live, uint64_t Seed,
              std::function<double()> Now);
  ~TSoakFaults();

  void Start();
  // No new faults from now; the thread ends once every running fault has ended and its
  // controller is back (or the limit passed).
  void Finish() { finishing_ = true; }
  bool Done() const { return done_; }
  void Join();

  // Episodes that have ended, in order of their end.
  std::vector<TSoakRecord> Records() const;
  // Console lines of what the schedule did (a fault that did not start, a supply that did not
  // come back).
  std::vector<std::string> Problems() const;

 private:
  enum class TState { Waiting, Active, Recovering };
  struct TSlot {
    TSoakDice Dice;
    TState State = TState::Waiting;
    double NextAt = 0;
    double Deadline = 0;
    long RepliesAtEnd = 0;
    long LossesAtStart = 0;
    long ResetsLoggedAtStart = 0;
    TSoakRecord Record;
    TSoakEpisode Coming;
  };
  void Run();
  void Step(size_t i, double Now);
  void Note(const std::string& Line);

  std::vector<TSoakDevice*> devices_;
  std::vector<TSoakLive*> live_;
  std::vector<TSlot> slots_;
  std::function<double()> now_;
  std::atomic<bool> finishing_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<TSoakRecord> records_;
  std::vector<std::string> problems_;
};
