/*
 * Holds the latest snapshot of each served controller, plus a queue of remote write requests, and
 * judges what a remote client may do. The publishing thread calls Open with the device count, then
 * Publish; only a changed snapshot raises the shared generation and its device's version, and it
 * wakes WaitForChange. Other threads read under the mutex and copy the snapshot out of its shared
 * pointer after the lock is released. Submit queues a request, calls the wake hook and waits;
 * Drain, run by the thread that owns the controllers, carries requests out and answers them. Close
 * refuses everything still waiting and any later Submit.
 */
#include "remote/Lnz2_remoteboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Formats a current with three decimals: 1.5 gives "1.500 A".
std::string Amps(double A) {
  char b[48];
  std::snprintf(b, sizeof b, "%.3f A", A);
  return b;
}

const char* ModeName(int Mode) {
  switch (Mode) {
    case 0: return "Manual";
    case 1: return "Computer";
    case 2: return "Locked";
    default: return "not connected";
  }
}

}  // namespace

// The order decides the state. A present device whose link is resetting is Alarm even while not
// connected, and a fault outranks ramping.
TRemoteState StateOf(const TRemoteSnapshot& S) {
  if (S.Present && S.LinkResetting) return TRemoteState::Alarm;
  if (!S.Present || !S.Connected) return TRemoteState::Off;
  if (S.Fault) return TRemoteState::Fault;
  if (S.Ramp[0] != 0 || S.Ramp[1] != 0) return TRemoteState::Moving;
  return TRemoteState::On;
}

// Alarm and Off end early, without the control and writes sentences. Name "A", Ramp {1,0}, Mode 1
// and writes allowed give "A: ramping PSU1 up. Control: Computer. Remote writes allowed."
std::string StatusOf(const TRemoteSnapshot& S) {
  if (!S.Present) return "The controller served here has been removed from the program.";
  std::string t = S.Name + ": ";
  switch (StateOf(S)) {
    case TRemoteState::Alarm:
      return t + "the link is being reset or reopened.";
    case TRemoteState::Off:
      return t + "not connected.";
    case TRemoteState::Fault:
      t += "a supply reports a fault.";
      break;
    case TRemoteState::Moving:
      t += "ramping";
      for (int i = 0; i < 2; ++i)
        if (S.Ramp[i] != 0) t += std::string(" PSU") + char('1' + i) + (S.Ramp[i] > 0 ? " up" : " down");
      t += ".";
      break;
    case TRemoteState::On:
      t += "settled.";
      break;
  }
  t += std::string(" Control: ") + ModeName(S.Mode) + ".";
  t += S.WritesAllowed ? " Remote writes allowed." : " Remote writes not allowed.";
  return t;
}

// Rounds to the nearest multiple of kRemoteDemandStep; std::round takes halves away from zero.
double RoundToDemandStep(double A) { return std::round(A / kRemoteDemandStep) * kRemoteDemandStep; }

// The checks run in a fixed order, so the client gets the first reason that applies. Connect is
// judged on its own; any other action needs a connected controller under Computer control, and
// only SetDemand goes on to check the supply, the range and the output.
TRemoteResult CheckRequest(const TRemoteSnapshot& S, const TRemoteRequest& R) {
  using R_ = TRemoteResult;
  if (!S.Present)
    return R_::Refused("ControllerRemoved", "the controller served as this device has been removed from the program");
  if (!S.WritesAllowed)
    return R_::Refused("RemoteWritesNotAllowed",
                       "remote writes are not allowed for " + S.Name + ": \"Allow remote writes\" is not ticked in its window");
  if (R.Action == TRemoteAction::Connect) {
    if (S.Connected) return R_::Refused("AlreadyConnected", S.Name + " is connected already");
    if (S.LinkResetting) return R_::Refused("LinkBeingReset", "the link of " + S.Name + " is being reopened");
    return R_::Ok();
  }
  if (!S.Connected) return R_::Refused("NotConnected", S.Name + " is not connected");
  if (S.Mode != 1)
    return R_::Refused("NotInComputerMode", S.Name + " is not under \"Computer\" control (the window shows \"" +
                                                ModeName(S.Mode) + "\")");
  if (R.Action != TRemoteAction::SetDemand) return R_::Ok();
  if (R.Supply != 0 && R.Supply != 1) return R_::Refused("NoSuchSupply", "a controller has the supplies PSU1 and PSU2");
  // IMin and IMax may come in either order. NaN and the infinities are refused, and the message
  // then reads "the current given".
  const double lo = std::min(S.IMin, S.IMax), hi = std::max(S.IMin, S.IMax);
  constexpr double kSlack = 1e-9;  // the decimal value the client meant
  if (!std::isfinite(R.Value) || R.Value < lo - kSlack || R.Value > hi + kSlack)
    return R_::Refused("OutOfRange", "the current " + (std::isfinite(R.Value) ? Amps(R.Value) : std::string("given")) +
                                         " lies outside the range " + Amps(lo) + " to " + Amps(hi) + " of " + S.Name);
  if (!S.Output[R.Supply])
    return R_::Refused("OutputOff", std::string("the output of PSU") + char('1' + R.Supply) + " of " + S.Name + " is off");
  return R_::Ok();
}

// published_ is used without the lock, so Open and Publish must be called from one thread. Every
// version is set to the newly raised generation, so ReadIfNewer reports each device afresh, even
// to a reader whose saved version was 0.
void TRemoteBoard::Open(int Devices) {
  const TShared empty = std::make_shared<const TRemoteSnapshot>();
  published_.assign(static_cast<size_t>(std::max(0, Devices)), empty);
  std::lock_guard<std::mutex> lock(mutex_);
  snapshots_.assign(published_.size(), empty);
  closed_ = false;
  interrupted_ = false;
  ++generation_;
  versions_.assign(snapshots_.size(), generation_);
}

// Only requests still Waiting are refused here. A Taken request stays with Drain, which keeps its
// own pointer to it and answers it.
void TRemoteBoard::Close(const std::string& Text) {
  std::deque<std::shared_ptr<TPending>> refused;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    closedText_ = Text;
    refused.swap(queue_);
    for (auto& p : refused) {
      if (p->Stage != TPending::Waiting) continue;
      p->Result = TRemoteResult::Refused("ServerStopping", Text);
      p->Stage = TPending::Done;
    }
  }
  answered_.notify_all();
  Interrupt();
}

// An index out of range is ignored. An equal snapshot raises no version and wakes no one.
void TRemoteBoard::Publish(int Device, const TRemoteSnapshot& Snapshot) {
  if (Device < 0 || Device >= static_cast<int>(published_.size())) return;
  TShared& last = published_[static_cast<size_t>(Device)];
  if (*last == Snapshot) return;
  last = std::make_shared<const TRemoteSnapshot>(Snapshot);
  TShared replaced;  // freed after the lock is given back
  {
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::exchange(snapshots_[static_cast<size_t>(Device)], last);
    versions_[static_cast<size_t>(Device)] = ++generation_;
  }
  changed_.notify_all();
}

// Each request is taken under the lock but carried out outside it, because the lock is not
// recursive and Execute may call Publish or Read. A throwing Execute becomes an InternalError
// refusal. Returns once the queue is empty.
void TRemoteBoard::Drain(const TExecutor& Execute) {
  for (;;) {
    std::shared_ptr<TPending> p;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      p = queue_.front();
      queue_.pop_front();
      if (p->Stage != TPending::Waiting) continue;  // withdrawn by its caller
      p->Stage = TPending::Taken;
    }
    TRemoteResult r;
    try {
      r = Execute(p->Request);
    } catch (...) {
      r = TRemoteResult::Refused("InternalError", "the request could not be carried out");
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      p->Result = r;
      p->Stage = TPending::Done;
    }
    answered_.notify_all();
  }
}

void TRemoteBoard::SetWake(std::function<void()> Wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(Wake);
}

int TRemoteBoard::Devices() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(snapshots_.size());
}

// An index out of range gives a default snapshot.
TRemoteSnapshot TRemoteBoard::Read(int Device) const {
  TShared s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Device < 0 || Device >= static_cast<int>(snapshots_.size())) return {};
    s = snapshots_[static_cast<size_t>(Device)];
  }
  return *s;
}

// Refused at once after Close. The wake hook is copied under the lock and called outside it. A
// request still Waiting when Limit passes is marked Withdrawn so Drain skips it; a Taken one is
// waited for without limit.
TRemoteResult TRemoteBoard::Submit(const TRemoteRequest& Request, std::chrono::milliseconds Limit) {
  auto p = std::make_shared<TPending>();
  p->Request = Request;
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return TRemoteResult::Refused("ServerStopping", closedText_);
    queue_.push_back(p);
    wake = wake_;
  }
  if (wake) wake();
  std::unique_lock<std::mutex> lock(mutex_);
  if (!answered_.wait_for(lock, Limit, [&] { return p->Stage == TPending::Done; })) {
    if (p->Stage == TPending::Waiting) {
      p->Stage = TPending::Withdrawn;
      return TRemoteResult::Refused("NoAnswer", "the program did not take the request within " +
                                                    std::to_string(Limit.count()) + " ms; nothing was changed");
    }
    // Taken: the user-interface thread is carrying it out now, and will answer.
    answered_.wait(lock, [&] { return p->Stage == TPending::Done; });
  }
  return p->Result;
}

// Version is the caller's last seen version: stored 7 and caller 5 copies the snapshot and sets
// Version to 7, and a second call then returns false. A device out of range gives one empty
// snapshot with Version 0, then false after that.
bool TRemoteBoard::ReadIfNewer(int Device, uint64_t& Version, TRemoteSnapshot& Into) const {
  TShared s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Device >= 0 && Device < static_cast<int>(snapshots_.size())) {
      const uint64_t v = versions_[static_cast<size_t>(Device)];
      if (v == Version) return false;
      Version = v;
      s = snapshots_[static_cast<size_t>(Device)];
    }
  }
  if (s) {
    Into = *s;
    return true;
  }
  if (Version == 0) return false;
  Version = 0;
  Into = TRemoteSnapshot{};
  return true;
}

uint64_t TRemoteBoard::Generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

// Returns on a new generation, on Interrupt, or after Limit. The interrupt flag is cleared on
// return, so a later call waits again.
uint64_t TRemoteBoard::WaitForChange(uint64_t Seen, std::chrono::milliseconds Limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, Limit, [&] { return generation_ != Seen || interrupted_; });
  interrupted_ = false;
  return generation_;
}

void TRemoteBoard::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
  }
  changed_.notify_all();
}
