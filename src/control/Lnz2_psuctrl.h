#pragma once
// The controller engine: one per controller window. Owns the links to one controller's hardware,
// keeps the state of its two supplies, queues and sends commands, polls on a schedule and
// evaluates replies through the family's command set. Every call runs on the user-interface thread;
// only the serial wait mode's writing, waiting and reopening may run on a worker of its own.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/Lnz2_clock.h"
#include "control/Lnz2_ctrldef.h"
#include "control/Lnz2_family.h"
#include "control/Lnz2_owner.h"
#include "control/Lnz2_virtual.h"
#include "links/Lnz2_linkif.h"

class QObject;
class QTimer;
class TLnz2LinkWorker;

class TLnz2PsuCtrl {
 public:
  TLnz2PsuCtrl(TLnz2PsuOwner* Owner, TCtrlDef* Definition, TNetLink* Socket = nullptr);
  ~TLnz2PsuCtrl();
  TLnz2PsuCtrl(const TLnz2PsuCtrl&) = delete;
  TLnz2PsuCtrl& operator=(const TLnz2PsuCtrl&) = delete;

  // --- test seams (set right after construction) ---
  void SetClock(TLnz2Clock* Clock) { clock_ = Clock ? Clock : &SystemClock(); }
  void SetSerialLinkFactory(TSerialLinkFactory Factory);
  // The virtual supply's 10 ms timer; tests switch it off and call SimTick themselves.
  void SetSimTimerEnabled(bool Enabled) { simTimerWanted_ = Enabled; }
  // Serial wait-mode exchanges on a worker thread of this engine's own (the controller window
  // turns this on; without it they run in the caller, as the test terminal wants). The exchange
  // then returns at once with no reply; the worker writes, collects the reply and applies the
  // reset rule, and the reply reaches the family on the user-interface thread as a received
  // chunk, as in the background mode. Takes effect at the next opening of the links.
  void SetLinkWorkerEnabled(bool Enabled);
  // Pause of the reset rule between closing and reopening the links.
  int ResetPauseMs = 1000;
  // A command written and left unanswered this long means the supply stopped answering: the
  // link counts as lost. 0: never (the test terminal; the controller window sets the limit).
  static constexpr int DefaultNoAnswerLimitMs = 10000;
  int NoAnswerLimitMs = 0;

  // Resume: the links come back after a loss, without the operator asking. The supplies are
  // then left as they are (no currents zeroed, no control mode or output changed), so a link
  // glitch never moves the beam. The loss has been announced once, so a resumed opening that
  // fails is not announced again at every retry.
  bool Connect(bool Resume = false);
  bool Resuming() const { return resuming_; }
  bool OpenLinks(int Which);
  bool Disconnect();
  bool IsConnected(int Which) const;

  void Poll();
  bool PollDevice();
  // Thread polling mode: queued commands first, else one device poll (no schedule).
  bool ThreadPollStep();

  void SetCurrent(int i, double Amps);
  void SetOutput(int i, bool On);
  void SetLocal(int i, bool Local);

  void ReplyComplete(int Which);
  // Data delivered by the network link (telnet sequences already removed).
  void NetworkData(const std::string& Text);
  // Wait-mode exchanges handed to the worker whose replies have not come back yet.
  int WaitExchangesPending() const { return waitExchanges_; }
  void ProcessReply(const std::string& Text);

  std::string Exchange(const std::string& Command, QStringList* Lines = nullptr);
  std::string ExchangeOnLink(const std::string& Command, int Which, QStringList* Lines = nullptr);
  std::string ExchangeWithRetry(const std::string& Command, QStringList* Lines, int Retries);
  // One exchange on link Which (1 or 2) alone, for the connection test: the other link need not
  // be open, and a serial reply is read in the same call whatever the receive mode (the test's
  // owner gives no link receiver, so its serial links run without a receive thread). Network
  // replies arrive through the socket's data event.
  std::string ExchangeAlone(const std::string& Command, int Which, QStringList* Lines = nullptr);
  void QueueCommand(int i, const std::string& Command);
  // A pause in the stream of commands (the Bruker controller switching channels): what is sent
  // during it goes out, in order, once it has passed, and the caller is not held up. Serial
  // wait-mode exchanges on the worker pause there; without the worker the caller waits.
  void PauseSending(int Ms);
  // Commands held back by a pause, not yet written.
  size_t HeldCommands() const;

  QString DisplayName() const;
  int32_t AmpsToRegister(double Amps) const;
  double RegisterToAmps(uint32_t Register) const;

  // A reply the family could not read: written to the log once per run of failures.
  void ReportUnreadableReply(const QString& Reason);
  void ReplyReadOk();
  // The link was lost while connected (device gone, peer closed): close everything, log the
  // loss and tell the owner.
  void LinkLost(const QString& Reason);

  // --- references ---
  TLnz2PsuOwner* Owner;
  TCtrlDef* Definition;
  TNetLink* Socket;
  std::unique_ptr<TSerialLink> SerialLink[2];
  std::unique_ptr<TLnz2Family> Family;  // nullptr when CtrlType holds no family
  std::mutex Lock;

  // --- supply state ---
  double Demand[2] = {0, 0};
  double Current[2] = {0, 0};
  uint32_t Register[2] = {0, 0};
  bool RequestedOn[2] = {false, false};
  bool OutputOn[2] = {false, false};
  bool LastRequestedLocal[2] = {false, false};
  bool Local[2] = {false, false};
  int Changing[2] = {0, 0};
  int LastDirection[2] = {0, 0};
  int Ramp[2] = {0, 0};
  std::string PendingCommand[2];
  double Voltage[2] = {0, 0};
  bool Fault[2] = {false, false};

  // --- link and exchange state ---
  bool Connected[2] = {false, false};
  int CurrentLink = 0;
  bool AwaitingReply = false;
  bool StatusRequested = false;
  int StatusWaitCount = 0;
  std::string ReceiveText;
  bool Busy = false;

  // --- poll schedule ---
  int64_t LastPollTime = 0;
  int FastPollsLeft = 10;
  int PollIntervalIndex = 0;

  // --- QX-405e status fields (kept, shown nowhere) ---
  QString FirmwareVersion;
  QString FirmwareBuild;
  int SlowRate = 0;
  int FastRate = 0;
  int SwitchState = 0;

  // --- Bruker channel selection ---
  int BrukerChannel = 0;

  // --- virtual supply ---
  TLnz2VirtualSupply Sim;
  void SimTick() { Sim.Tick(); }

  // Replies that could not be read since the last good one; replies read well since creation.
  int UnreadableReplies = 0;
  long RepliesRead = 0;
  // Why the last OpenLinks left a needed link closed (empty after a good open).
  QString LinkError;

  // Ramp direction rules shared by the families.
  void ApplyToleranceRule(int i);
  void ApplyChangingRule(int i);

  TLnz2Clock& Clock() { return *clock_; }

 private:
  bool resuming_ = false;
  TLnz2Family* Fam();
  bool SendQueued();
  // The no-answer watch of each link: when the oldest command still unanswered was written.
  void Written(int k);
  void Answered(int k);
  // True (and the link reported lost) when a needed link has left a command unanswered too long.
  bool AnswerOverdue();
  void CloseSerialLinks();
  // Closes every link without a word; ReportLoss then logs the loss and tells the owner.
  void DropLinks();
  void ReportLoss(const QString& Reason);
  void LinksUp();
  void PostWaitExchange(const std::string& Command, int k, int Retries);
  void WaitLinksReopened(bool AllOpen);
  void WaitExchangeDone(int k, const std::string& Command, const std::string& Reply, int Retries, bool LinksOpen,
                        int Resets);
  // A supply that answered only after link resets: the operator saw the lamp go red and back,
  // and the day's log says what happened.
  void LogAnsweredAfterResets(int Resets);
  // Every reset of the wait-mode rule went unanswered: the link counts as lost.
  void ResetsExhausted(int Retries);
  // The network and virtual links' part of an exchange (a network reply arrives later).
  QStringList SendOffSerial(const std::string& Command);
  void CallOffLinkWork();
  void SettleLinkWork();
  void ResetSupplyState();
  void StartSim();
  void StopSim();
  bool VirtualPoll();

  TLnz2Clock* clock_;
  TSerialLinkFactory serialFactory_;
  uint32_t familyNumber_ = 0;
  QTimer* simTimer_ = nullptr;
  bool simTimerWanted_ = true;

  // Serial wait-mode link work (see SetLinkWorkerEnabled). While the worker holds tasks, the
  // links are its alone: the user-interface thread hands them over to be closed and waits for
  // the worker before opening links again. Everything below is touched by that thread only.
  bool workerWanted_ = false;
  bool linksOnWorker_ = false;  // the open links are served by the worker
  std::unique_ptr<TLnz2LinkWorker> worker_;
  QObject* dispatcher_ = nullptr;  // receives the worker's reports on the user-interface thread
  uint64_t linkEpoch_ = 0;         // reports of earlier links are dropped
  int waitExchanges_ = 0;
  int64_t unansweredSince_[2] = {-1, -1};
  std::vector<std::unique_ptr<TSerialLink>> retiredLinks_;  // closed by the worker, then released

  // Writes held back by PauseSending: a write (Bytes) on link Link (-1: the network), or a
  // further pause (PauseMs > 0), in order; the timer ends the pause under way.
  struct THeldWrite {
    int Link = -1;
    std::string Bytes;
    int PauseMs = 0;
  };
  std::deque<THeldWrite> held_;
  QTimer* holdTimer_ = nullptr;
  // Writes Bytes on link k (-1: the network) now, or after the pause under way. False when a
  // write now failed.
  bool WriteOrHold(int k, const std::string& Bytes);
  bool WriteNow(int k, const std::string& Bytes);
  void WriteHeld();
  void DropHeld();
};

