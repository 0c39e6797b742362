#pragma once
// What the remote-access server thread and the user-interface thread share, and nothing else:
// the last published picture of every served controller, and the writes waiting for the
// user-interface thread. No widget, no engine and no Tango code here, so each side can be tested
// on its own.
//
// Reads: the user-interface thread publishes a snapshot after each refresh; the server copies it.
// Writes: the server thread submits a request and waits (with a limit) for its result; the
// user-interface thread runs the waiting requests one by one through the operator's own calls.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One controller as a remote client sees it.
struct TRemoteSnapshot {
  bool Present = false;   // the controller still exists in the program
  std::string Name;       // the controller's whole description
  std::string Family;     // the hardware family's name
  bool Connected = false;
  bool LinkResetting = false;  // the link is being reset or reopened after a loss
  bool Fault = false;          // a supply reported a fault
  double Current[2] = {0, 0};  // read-back, amperes
  double Demand[2] = {0, 0};   // set value sent, amperes
  bool Output[2] = {false, false};
  bool Local[2] = {false, false};
  int Ramp[2] = {0, 0};  // -1 down, 0 settled, +1 up
  double Strength = 0;
  double Astigmatism = 0;
  bool AstigIsAmps = false;  // astigmatism in amperes, else in percent of the strength
  // The control mode the window shows: 0 "Manual", 1 "Computer", 2 "Locked"; -1 not connected.
  int Mode = -1;
  bool WritesAllowed = false;  // the operator's "Allow remote writes"
  double IMin = 0, IMax = 0;   // the supplies' range, amperes

  bool operator==(const TRemoteSnapshot&) const = default;
};

enum class TRemoteState { On, Moving, Off, Fault, Alarm };

// ON connected and settled, MOVING ramping, OFF not connected, FAULT a supply reports a fault,
// ALARM while the link is being reset.
TRemoteState StateOf(const TRemoteSnapshot& S);
// One line for the operator of the control system.
std::string StatusOf(const TRemoteSnapshot& S);

enum class TRemoteAction { SetDemand, Zero, Connect, Disconnect };

struct TRemoteRequest {
  int Device = 0;  // 0 for the first served controller
  TRemoteAction Action = TRemoteAction::SetDemand;
  int Supply = 0;  // SetDemand: 0 PSU1, 1 PSU2
  double Value = 0;
};

struct TRemoteResult {
  bool Accepted = false;
  // Refused: an identifier naming the missing condition ("RemoteWritesNotAllowed",
  // "NotConnected", "NotInComputerMode", ...) and a sentence for the person who asked.
  std::string Reason;
  std::string Text;

  static TRemoteResult Ok() { return {true, {}, {}}; }
  static TRemoteResult Refused(std::string Reason, std::string Text) {
    return {false, std::move(Reason), std::move(Text)};
  }
};

// Whether a request may go ahead on a controller in state S: Accepted, or refused with the
// first condition that is missing. A demand outside the range is refused, never clipped.
TRemoteResult CheckRequest(const TRemoteSnapshot& S, const TRemoteRequest& R);

// The smallest step of a set current (the digits' resolution): remote demands are sent as the
// digits show them.
constexpr double kRemoteDemandStep = 0.001;
double RoundToDemandStep(double Amps);

class TRemoteBoard {
 public:
  using TExecutor = std::function<TRemoteResult(const TRemoteRequest&)>;

  // --- user-interface thread ---
  // Opens the board for Devices controllers: empty snapshots, requests taken again.
  void Open(int Devices);
  // Refuses every waiting and every later request with Text (reason "ServerStopping").
  void Close(const std::string& Text);
  // A snapshot equal to the last one of the device changes nothing (no new generation, no lock).
  void Publish(int Device, const TRemoteSnapshot& Snapshot);
  // Runs every waiting request through Execute, in the order they came.
  void Drain(const TExecutor& Execute);
  // Called, from the submitting thread, when a request starts waiting (wakes the
  // user-interface thread). Set before the server starts.
  void SetWake(std::function<void()> Wake);

  // --- server threads ---
  int Devices() const;
  TRemoteSnapshot Read(int Device) const;
  // Copies the snapshot into Into only when it was published after Version (which it then
  // updates); false when Into is up to date. Reads at a high rate copy nothing twice.
  bool ReadIfNewer(int Device, uint64_t& Version, TRemoteSnapshot& Into) const;
  // Waits for a request's result; a request the user-interface thread has not taken within
  // Limit is withdrawn (it never runs later) and refused with reason "NoAnswer".
  TRemoteResult Submit(const TRemoteRequest& Request, std::chrono::milliseconds Limit);
  // Publications so far; WaitForChange returns the new count once it differs from Seen, or
  // after Limit, or when Interrupt was called.
  uint64_t Generation() const;
  uint64_t WaitForChange(uint64_t Seen, std::chrono::milliseconds Limit);
  void Interrupt();

 private:
  struct TPending {
    TRemoteRequest Request;
    enum { Waiting, Taken, Withdrawn, Done } Stage = Waiting;
    TRemoteResult Result;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // publications, interrupts
  std::condition_variable answered_;  // results
  // Published snapshots never change: the lock guards only which one is current, so neither side
  // copies a snapshot while holding it, and the user-interface thread never waits for a reader
  // long (server threads run at a lower priority and may be preempted at any instruction).
  using TShared = std::shared_ptr<const TRemoteSnapshot>;
  std::vector<TShared> snapshots_;
  std::vector<uint64_t> versions_;  // generation of each snapshot's publication
  // User-interface thread only: what it published last, compared without taking the lock.
  std::vector<TShared> published_;
  std::deque<std::shared_ptr<TPending>> queue_;
  std::function<void()> wake_;
  uint64_t generation_ = 0;
  bool interrupted_ = false;
  bool closed_ = true;
  std::string closedText_ = "remote access is off";
};
