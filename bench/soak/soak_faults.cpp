#include "soak/soak_faults.h"

#include <chrono>

TSoakFaults::TSoakFaults(std::vector<TSoakDevice*> Devices, std::vector<TSoakLive*> Live, uint64_t Seed,
                         std::function<double()> Now)
    : devices_(std::move(Devices)), live_(std::move(Live)), now_(std::move(Now)) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    TSlot s{TSoakDice(Seed, static_cast<int>(i), devices_[i]->Setup().Path), TState::Waiting, 0, 0, 0, 0, 0, {}, {}};
    s.Coming = s.Dice.Next();
    s.NextAt = s.Coming.Pause;
    slots_.push_back(std::move(s));
  }
}

TSoakFaults::~TSoakFaults() {
  finishing_ = true;
  Join();
}

void TSoakFaults::Start() { thread_ = std::thread([this] { Run(); }); }

void TSoakFaults::Join() {
  if (thread_.joinable()) thread_.join();
}

std::vector<TSoakRecord> TSoakFaults::Records() const {
  std::lock_guard<std::mutex> g(lock_);
  return records_;
}

std::vector<std::string> TSoakFaults::Problems() const {
  std::lock_guard<std::mutex> g(lock_);
  return problems_;
}

void TSoakFaults::Note(const std::string& Line) {
  std::lock_guard<std::mutex> g(lock_);
  problems_.push_back(Line);
}

void TSoakFaults::Run() {
  for (;;) {
    const double now = now_();
    bool busy = false;
    for (size_t i = 0; i < slots_.size(); ++i) {
      Step(i, now);
      busy |= slots_[i].State != TState::Waiting;
    }
    if (finishing_ && !busy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done_ = true;
}

void TSoakFaults::Step(size_t i, double Now) {
  TSlot& s = slots_[i];
  TSoakDevice& d = *devices_[i];
  const TSoakLive& l = *live_[i];
  switch (s.State) {
    case TState::Waiting: {
      if (finishing_ || Now < s.NextAt) return;
      // A fault starts on a controller the window shows up and reading replies.
      if (!l.Connected || l.LinkDown) {
        s.NextAt = Now + 1;
        return;
      }
      s.Record = TSoakRecord{};
      s.Record.Controller = static_cast<int>(i);
      s.Record.Episode = s.Coming;
      s.Record.Start = Now;
      s.LossesAtStart = l.LossesShown;
      s.ResetsLoggedAtStart = l.AnsweredAfterResets;
      if (LosesLink(s.Coming.Fault)) d.TakeAway(s.Coming.Fault);
      else d.Control(s.Coming.ControlLine());
      s.Deadline = Now + s.Coming.Seconds;
      s.State = TState::Active;
      return;
    }
    case TState::Active: {
      if (Now < s.Deadline) return;  // a fault under way runs its course, also at the end
      if (LosesLink(s.Record.Episode.Fault)) {
        if (!d.BringBack()) {
          Note("K" + std::to_string(i + 1) + ": supply did not come back (" + d.StartError() + "); trying again");
          s.Deadline = Now + 1;
          return;
        }
      } else {
        d.Control("ok");
      }
      s.Record.End = now_();
      s.RepliesAtEnd = l.Replies;
      s.Deadline = s.Record.End + kRecoveryLimitS;
      s.State = TState::Recovering;
      return;
    }
    case TState::Recovering: {
      const bool lost = l.LossesShown > s.LossesAtStart;
      const bool healed = l.AnsweredAfterResets > s.ResetsLoggedAtStart;
      // Back: connected, shown up, and polling again (two replies read since then). A fault
      // that takes the link away is over only once the window has shown it lost, or the link
      // resets of the wait mode have had the supply answer again (a port away for a few seconds).
      const bool back = l.Connected && !l.LinkDown && l.Replies >= s.RepliesAtEnd + 2 && l.RepliesSinceUp >= 2 &&
                        (lost || healed || !LosesLink(s.Record.Episode.Fault));
      if (!back && Now < s.Deadline) return;
      s.Record.Recovered = back ? Now : -1;
      s.Record.LossShown = lost;
      s.Record.HealedByResets = healed && !lost;
      {
        std::lock_guard<std::mutex> g(lock_);
        records_.push_back(s.Record);
      }
      s.Coming = s.Dice.Next();
      s.NextAt = Now + s.Coming.Pause;
      s.State = TState::Waiting;
      return;
    }
  }
}
