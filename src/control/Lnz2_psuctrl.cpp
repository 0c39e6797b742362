#include "control/Lnz2_psuctrl.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <array>
#include <cmath>
#include <limits>

#include "control/Lnz2_linkworker.h"
#include "links/Scommmain.h"

#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_proglog.h"

namespace {

// Splits a reply at CR, LF or CR LF; a final line break ends the last line without adding one.
QStringList SplitLines(const std::string& text) {
  QStringList lines;
  std::string cur;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines << FromBytes(cur);
      cur.clear();
      any = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) lines << FromBytes(cur);
  return lines;
}

// A wait-mode exchange on one serial link: the command out, the reply's lines back.
QStringList WriteAndReadLines(TSerialLink& Link, const std::string& Command) {
  char buffer[256] = {};
  Link.WriteAndRead(Command, buffer, sizeof buffer);
  buffer[sizeof buffer - 1] = 0;
  return SplitLines(std::string(buffer));
}

std::string JoinLines(const QStringList& lines) {
  std::string out;
  for (const QString& l : lines) out += ToBytes(l) + "\r\n";
  return out;
}

}  // namespace

TLnz2PsuCtrl::TLnz2PsuCtrl(TLnz2PsuOwner* owner, TCtrlDef* definition, TNetLink* socket)
    : Owner(owner), Definition(definition), Socket(socket), clock_(&SystemClock()), serialFactory_(MakeSerialLink) {
  familyNumber_ = FamilyOf(*Definition);
  Family = MakeFamily(familyNumber_);
}

TLnz2PsuCtrl::~TLnz2PsuCtrl() {
  StopSim();
  delete holdTimer_;
  worker_.reset();  // ends after the commands and closes it still holds
  retiredLinks_.clear();
  for (auto& link : SerialLink) {
    if (link) link->Close();
    link.reset();
  }
  delete dispatcher_;  // with it go the worker's reports not yet delivered
}

void TLnz2PsuCtrl::SetLinkWorkerEnabled(bool Enabled) {
  workerWanted_ = Enabled;
  if (Enabled && !dispatcher_) dispatcher_ = new QObject();
}

void TLnz2PsuCtrl::SetSerialLinkFactory(TSerialLinkFactory Factory) {
  serialFactory_ = Factory ? std::move(Factory) : TSerialLinkFactory(MakeSerialLink);
}

TLnz2Family* TLnz2PsuCtrl::Fam() {
  // The definition is read in place: a family changed in the setup dialog takes effect here.
  const uint32_t f = FamilyOf(*Definition);
  if (f != familyNumber_) {
    familyNumber_ = f;
    Family = MakeFamily(f);
  }
  return Family.get();
}

bool TLnz2PsuCtrl::IsConnected(int Which) const {
  switch (Which) {
    case 1: return Connected[0];
    case 2: return Connected[1];
    case 3: {
      const uint32_t f = FamilyOf(*Definition);
      if (!IsKnownFamily(f)) return false;
      return f == ctHeinzinger ? (Connected[0] && Connected[1]) : Connected[0];
    }
    default: return false;
  }
}

void TLnz2PsuCtrl::ResetSupplyState() {
  for (int i = 0; i < 2; ++i) {
    Voltage[i] = 0;
    Current[i] = 0;
    OutputOn[i] = false;
    Fault[i] = false;
  }
}

bool TLnz2PsuCtrl::OpenLinks(int Which) {
  if (IsConnected(Which)) return true;

  SettleLinkWork();
  linksOnWorker_ = false;
  for (auto& link : SerialLink) {
    if (link) link->Close();
    link.reset();
  }
  Connected[0] = Connected[1] = false;
  ResetSupplyState();
  LinkError.clear();
  DropHeld();
  ReceiveText.clear();  // a piece of a reply from the links before belongs to nothing now
  unansweredSince_[0] = unansweredSince_[1] = -1;

  const TCtrlDef& d = *Definition;
  switch (d.ConnectType) {
    case connSerial: {
      // The background mode needs its receive thread in either polling mode: without it the
      // thread polling mode would send status requests and never hear an answer.
      const bool withThread = d.RS232Mode == rmBackground;
      linksOnWorker_ = workerWanted_ && d.RS232Mode == rmWait;
      if (linksOnWorker_ && !worker_) worker_ = std::make_unique<TLnz2LinkWorker>();
      for (int k = 0; k < 2; ++k) {
        const bool wanted = Which == 3 || Which == k + 1;
        if (!wanted) continue;
        SerialLink[k] = serialFactory_(Owner ? Owner->LinkReceiver() : nullptr, k, withThread);
        const QString port = k == 0 ? ReadText(d.COM1) : ReadText(d.COM2);
        Connected[k] = SerialLink[k] && SerialLink[k]->Open(port, d.BaudRate[k]);
        if (SerialLink[k]) SerialLink[k]->SetWriteReadPause(d.ReadDelay);
        if (!Connected[k] && LinkError.isEmpty())
          LinkError = SerialLink[k] ? SerialLink[k]->OpenError() : QStringLiteral("no serial link");
      }
      StatusRequested = false;
      StatusWaitCount = 0;
      break;
    }
    case connEthernet: {
      QString error;
      bool ok = false;
      if (!Socket) {
        error = QStringLiteral("no network client");
      } else {
        Socket->SetHost(ReadText(d.IP));
        Socket->SetPort(static_cast<uint16_t>(static_cast<uint32_t>(d.IPPort) & 0xFFFFu));
        ok = Socket->Connect(error) && Socket->Connected();
        if (!ok && error.isEmpty()) error = QStringLiteral("not connected");
      }
      Connected[0] = ok;
      if (!ok) {
        if (Socket) Socket->Disconnect();
        LinkError = "Connection to " + FamilyDisplayName(FamilyOf(d)) + " on " + ReadText(d.IP) + " failed: " + error;
        if (Owner) Owner->LinkOpenFailed(LinkError);
        else ShowMessageDlg(LinkError, mtWarning, mbOK, 0);
      }
      break;
    }
    case connVirtual:
      StartSim();
      Connected[0] = Connected[1] = true;
      break;
    default:
      break;
  }

  if (!IsConnected(Which)) return false;
  LinksUp();
  return true;
}

void TLnz2PsuCtrl::LinksUp() {
  if (Fam() && Fam()->OutputsAlwaysOn()) {
    OutputOn[0] = OutputOn[1] = true;
    // Nothing can switch such outputs, the simulated ones included: they start on, or a virtual
    // pair of these supplies would stay dark for ever.
    if (Definition->ConnectType == connVirtual)
      for (int i = 0; i < 2; ++i) Sim.SimOut[i] = Sim.SimRequestedOut[i] = 1;
  }
  if (Owner) Owner->StartRefreshTimer();
}

bool TLnz2PsuCtrl::Connect(bool Resume) {
  resuming_ = Resume;
  if (Fam()) Fam()->ConnectStep(*this);
  resuming_ = false;
  return true;
}

void TLnz2PsuCtrl::CloseSerialLinks() {
  if (worker_) CallOffLinkWork();
  for (int k = 0; k < 2; ++k) {
    if (!SerialLink[k]) continue;
    if (linksOnWorker_) {
      // The worker may be inside an exchange on this link: it closes the link after the
      // commands already handed to it have gone out; the next opening waits for that.
      TSerialLink* link = SerialLink[k].get();
      worker_->Post([link] { link->Close(); }, false);
      retiredLinks_.push_back(std::move(SerialLink[k]));
      Connected[k] = false;
      continue;
    }
    SerialLink[k]->Close();
    Connected[k] = SerialLink[k]->IsOpen();
    SerialLink[k].reset();
  }
  StatusRequested = false;
  StatusWaitCount = 0;
}

bool TLnz2PsuCtrl::Disconnect() {
  if (!IsConnected(3)) {
    // A half-open pair (one port of two opened) still holds a port: release it now rather
    // than at the next attempt, so another program or controller can use it.
    if (Definition->ConnectType == connSerial) CloseSerialLinks();
    return false;
  }
  if (Owner) Owner->StopRefreshTimer();
  DropHeld();
  switch (Definition->ConnectType) {
    case connSerial:
      CloseSerialLinks();
      break;
    case connEthernet:
      if (Socket) {
        // 250 ms for the close in all: the socket's own wait for its last bytes counts in it.
        const int64_t t0 = Clock().NowMs();
        Socket->Disconnect();
        const int64_t spent = Clock().NowMs() - t0;
        if (spent < 250) Clock().SleepMs(static_cast<int>(250 - spent));
        Connected[0] = Connected[1] = Socket->Connected();
      } else {
        Connected[0] = Connected[1] = false;
      }
      break;
    case connVirtual:
      StopSim();
      Connected[0] = Connected[1] = false;
      break;
    default:
      Connected[0] = Connected[1] = false;
      break;
  }
  return !IsConnected(3);
}

void TLnz2PsuCtrl::LinkLost(const QString& Reason) {
  const bool wasConnected = IsConnected(3);
  DropLinks();
  if (wasConnected) ReportLoss(Reason);
}

void TLnz2PsuCtrl::DropLinks() {
  if (Owner) Owner->StopRefreshTimer();
  DropHeld();
  if (Definition->ConnectType == connSerial) CloseSerialLinks();
  if (Definition->ConnectType == connEthernet && Socket) Socket->Disconnect();
  StopSim();
  Connected[0] = Connected[1] = false;
  AwaitingReply = false;
  unansweredSince_[0] = unansweredSince_[1] = -1;
}

void TLnz2PsuCtrl::ReportLoss(const QString& Reason) {
  LogLine(DisplayName() + ": connection lost: " + Reason);
  if (Owner) Owner->LinkLostReported(Reason);
}

std::string TLnz2PsuCtrl::Exchange(const std::string& Command, QStringList* Lines) {
  if (!IsConnected(3)) return {};
  if (Owner)
    if (TLnz2ResponseView* rv = Owner->ResponseView()) rv->AddText("> " + FromBytes(Command));

  QStringList reply;
  bool unanswered = false;  // a wait-mode exchange that got nothing back
  {
    std::lock_guard<std::mutex> guard(Lock);
    const TCtrlDef& d = *Definition;
    switch (d.ConnectType) {
      case connSerial: {
        TSerialLink* link = SerialLink[CurrentLink & 1].get();
        if (linksOnWorker_) {
          PostWaitExchange(Command, CurrentLink & 1, 0);
        } else if (d.RS232Mode == rmWait) {
          AwaitingReply = true;
          if (link) reply = WriteAndReadLines(*link, Command);
          AwaitingReply = false;
          unanswered = reply.isEmpty();
          if (unanswered) Written(CurrentLink & 1);
          else Answered(CurrentLink & 1);
        } else {
          if (!StatusRequested || Command.empty() || Command[0] != 'S') {
            AwaitingReply = true;
            if (link && WriteOrHold(CurrentLink & 1, Command)) Written(CurrentLink & 1);
            StatusRequested = true;
          }
          if (StatusRequested && ++StatusWaitCount > 10) {
            StatusRequested = false;
            StatusWaitCount = 0;
          }
        }
        break;
      }
      default:
        reply = SendOffSerial(Command);
        break;
    }
  }
  if (unanswered && Fam()) Fam()->NoReplyStep(*this, Command);
  if (Lines) *Lines = reply;
  return reply.isEmpty() ? std::string() : JoinLines(reply);
}

QStringList TLnz2PsuCtrl::SendOffSerial(const std::string& Command) {
  QStringList reply;
  switch (Definition->ConnectType) {
    case connEthernet:
      if (Socket && Socket->Connected()) {
        AwaitingReply = true;
        WriteOrHold(-1, Command);  // a failed write shows as a missing reply; the reply comes later
        Written(0);
      }
      break;
    case connVirtual:
      reply << QStringLiteral("OK");
      break;
    default:
      break;
  }
  return reply;
}

std::string TLnz2PsuCtrl::ExchangeOnLink(const std::string& Command, int Which, QStringList* Lines) {
  if (Which == 1) CurrentLink = 0;
  else if (Which == 2) CurrentLink = 1;
  return Exchange(Command, Lines);
}

std::string TLnz2PsuCtrl::ExchangeWithRetry(const std::string& Command, QStringList* Lines, int Retries) {
  if (!IsConnected(3)) return {};
  if (linksOnWorker_ && Definition->ConnectType == connSerial) {
    // The worker runs the resets; the reply comes back later, as a received chunk.
    if (Owner)
      if (TLnz2ResponseView* rv = Owner->ResponseView()) rv->AddText("> " + FromBytes(Command));
    PostWaitExchange(Command, CurrentLink & 1, Retries);
    if (Lines) Lines->clear();
    return {};
  }
  QStringList list;
  TLnz2ResetSteps steps;
  steps.Attempt = [&] { return Exchange(Command, &list); };
  steps.LinksDown = [&] { Disconnect(); };
  steps.Indicator = [&](bool Ok) {
    if (Owner) Owner->SetConnectionIndicator(Ok);
  };
  steps.Pause = [&](int Ms) {
    Clock().SleepMs(Ms);
    return true;
  };
  // Reopen only the links this family uses: a spare port may belong to another controller.
  steps.LinksUp = [&] { OpenLinks(Fam() ? Fam()->NeededLinks() : 3); };
  int resets = 0;
  const std::string reply = ExchangeWithResets(Retries, ResetPauseMs, steps, &resets);
  if (reply.empty() && Retries > 0) ResetsExhausted(Retries);
  else if (!reply.empty()) LogAnsweredAfterResets(resets);
  if (Lines) *Lines = list;
  return reply;
}

void TLnz2PsuCtrl::PostWaitExchange(const std::string& Command, int k, int Retries) {
  // Everything the worker needs is copied here: it never reads the definition or the state.
  struct TLinkPlan {
    TSerialLink* Link = nullptr;
    QString Port;
    int Baud = 0;
    bool Reset = false;  // closed and reopened by the reset rule, needed for an exchange
  };
  const TCtrlDef& d = *Definition;
  const int needed = Fam() ? Fam()->NeededLinks() : 3;
  std::array<TLinkPlan, 2> plan;
  for (int j = 0; j < 2; ++j)
    plan[j] = {SerialLink[j].get(), j == 0 ? ReadText(d.COM1) : ReadText(d.COM2), d.BaudRate[j], (needed & (1 << j)) != 0};
  const int readDelay = d.ReadDelay;
  const int resetPause = ResetPauseMs;
  const uint64_t epoch = linkEpoch_;
  TLnz2LinkWorker* worker = worker_.get();
  QObject* dispatcher = dispatcher_;
  ++waitExchanges_;
  AwaitingReply = true;
  Written(k);

  // Reports reach the engine on the user-interface thread, unless the links changed meanwhile.
  auto report = [this, dispatcher, epoch](std::function<void()> Step) {
    QMetaObject::invokeMethod(dispatcher, [this, epoch, Step = std::move(Step)] {
      if (epoch == linkEpoch_) Step();
    }, Qt::QueuedConnection);
  };
  worker_->Post([=, this]() mutable {
    auto linksOpen = [&] {
      for (const TLinkPlan& p : plan)
        if (p.Reset && !(p.Link && p.Link->IsOpen() && !p.Link->Failed())) return false;
      return true;
    };
    TLnz2ResetSteps steps;
    steps.Attempt = [&]() -> std::string {
      TSerialLink* link = plan[k].Link;
      if (!linksOpen() || !link) return {};
      return JoinLines(WriteAndReadLines(*link, Command));
    };
    steps.LinksDown = [&] {
      report([this] {
        if (Owner) Owner->StopRefreshTimer();
      });
      for (const TLinkPlan& p : plan)
        if (p.Reset && p.Link) p.Link->Close();
    };
    steps.Indicator = [&](bool Ok) {
      report([this, Ok] {
        if (Owner) Owner->SetConnectionIndicator(Ok);
      });
    };
    steps.Pause = [worker](int Ms) { return worker->Pause(Ms); };
    steps.LinksUp = [&] {
      for (const TLinkPlan& p : plan)
        if (p.Reset && p.Link && p.Link->Open(p.Port, p.Baud)) p.Link->SetWriteReadPause(readDelay);
      report([this, open = linksOpen()] { WaitLinksReopened(open); });
    };
    int resets = 0;
    const std::string reply = ExchangeWithResets(Retries, resetPause, steps, &resets);
    report([this, k, Command, reply, Retries, resets, open = linksOpen()] {
      WaitExchangeDone(k, Command, reply, Retries, open, resets);
    });
  }, Retries > 0);
}

void TLnz2PsuCtrl::WaitLinksReopened(bool AllOpen) {
  // As after any opening of the links: the supplies' state is read afresh.
  ResetSupplyState();
  if (AllOpen) LinksUp();
}

void TLnz2PsuCtrl::ResetsExhausted(int Retries) {
  // Still nothing after every reset: the link is lost, whether or not the port opened again.
  const QString cause = IsConnected(3) ? "no answer after " + IntToText(Retries) + " link resets"
                                       : QStringLiteral("the link could not be opened again") +
                                             (LinkError.isEmpty() ? QString() : " (" + LinkError + ")");
  DropLinks();
  ReportLoss(cause);
}

void TLnz2PsuCtrl::LogAnsweredAfterResets(int Resets) {
  if (Resets > 0)
    LogLine(DisplayName() + ": answering again after " + IntToText(Resets) + (Resets == 1 ? " link reset" : " link resets"));
}

void TLnz2PsuCtrl::WaitExchangeDone(int k, const std::string& Command, const std::string& Reply, int Retries,
                                    bool LinksOpen, int Resets) {
  const bool EndsPoll = Retries > 0;
  if (waitExchanges_ > 0 && --waitExchanges_ == 0) AwaitingReply = false;
  if (!LinksOpen || (Reply.empty() && EndsPoll)) {
    if (!LinksOpen) {
      // A port that failed under an exchange (an exchange without resets: a set command, or a
      // family that polls without them) is lost as the receive thread would report it.
      const int needed = Fam() ? Fam()->NeededLinks() : 3;
      for (int j = 0; j < 2; ++j)
        if ((needed & (1 << j)) && SerialLink[j] && SerialLink[j]->IsOpen() && SerialLink[j]->Failed()) {
          LinkLost(SerialPortStoppedText(j == 0 ? ReadText(Definition->COM1) : ReadText(Definition->COM2)));
          if (Owner) Owner->Refresh();
          return;
        }
      // What the worker found: the port is gone. Its cause, as a failed connect gives it.
      Connected[0] = Connected[1] = false;
      LinkError.clear();
      for (int j = 0; j < 2 && LinkError.isEmpty(); ++j)
        if ((needed & (1 << j)) && SerialLink[j] && !SerialLink[j]->IsOpen()) LinkError = SerialLink[j]->OpenError();
    }
    ResetsExhausted(Retries);
    if (Owner) Owner->Refresh();  // no refresh timer runs now to show it
    return;
  }
  if (Reply.empty()) {
    if (Fam()) Fam()->NoReplyStep(*this, Command);
    return;
  }
  LogAnsweredAfterResets(Resets);
  Answered(k);
  // A wait-mode reply is whole: the family reads it as one received chunk, on its own.
  ReceiveText = Reply;
  if (Fam()) Fam()->ChunkStep(*this, k, Reply);
  ReceiveText.clear();
  if (EndsPoll) Busy = false;
}

void TLnz2PsuCtrl::CallOffLinkWork() {
  ++linkEpoch_;
  worker_->CallOff();
  if (waitExchanges_ > 0) {
    waitExchanges_ = 0;
    AwaitingReply = false;
  }
}

void TLnz2PsuCtrl::SettleLinkWork() {
  if (!worker_) return;
  CallOffLinkWork();
  worker_->WaitIdle();  // at most the exchange under way: pauses end at once
  retiredLinks_.clear();
}

std::string TLnz2PsuCtrl::ExchangeAlone(const std::string& Command, int Which, QStringList* Lines) {
  const int k = Which == 2 ? 1 : 0;
  QStringList reply;
  if (IsConnected(k + 1)) {
    if (Owner)
      if (TLnz2ResponseView* rv = Owner->ResponseView()) rv->AddText("> " + FromBytes(Command));
    std::lock_guard<std::mutex> guard(Lock);
    switch (Definition->ConnectType) {
      case connSerial:
        if (SerialLink[k]) reply = WriteAndReadLines(*SerialLink[k], Command);
        break;
      default:
        reply = SendOffSerial(Command);
        break;
    }
  }
  if (Lines) *Lines = reply;
  return reply.isEmpty() ? std::string() : JoinLines(reply);
}

void TLnz2PsuCtrl::QueueCommand(int i, const std::string& Command) { PendingCommand[i & 1] = Command; }

void TLnz2PsuCtrl::PauseSending(int Ms) {
  if (Ms <= 0 || !IsConnected(3)) return;
  if (Definition->ConnectType == connSerial && Definition->RS232Mode == rmWait) {
    // Exchanges go one after the other: the pause sits between them.
    if (linksOnWorker_) worker_->Post([w = worker_.get(), Ms] { w->Pause(Ms); }, true);
    else Clock().SleepMs(Ms);
    return;
  }
  if (!held_.empty() || (holdTimer_ && holdTimer_->isActive())) {
    held_.push_back({-1, {}, Ms});
    return;
  }
  if (!holdTimer_) {
    holdTimer_ = new QTimer();
    holdTimer_->setSingleShot(true);
    holdTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(holdTimer_, &QTimer::timeout, [this] { WriteHeld(); });
  }
  holdTimer_->start(Ms);
}

size_t TLnz2PsuCtrl::HeldCommands() const {
  size_t n = 0;
  for (const THeldWrite& w : held_) n += w.PauseMs == 0;
  return n;
}

bool TLnz2PsuCtrl::WriteOrHold(int k, const std::string& Bytes) {
  if (held_.empty() && !(holdTimer_ && holdTimer_->isActive())) return WriteNow(k, Bytes);
  held_.push_back({k, Bytes, 0});
  return true;
}

bool TLnz2PsuCtrl::WriteNow(int k, const std::string& Bytes) {
  if (k < 0) return Socket && Socket->WriteLn(Bytes);
  return SerialLink[k] && SerialLink[k]->Write(Bytes);
}

void TLnz2PsuCtrl::WriteHeld() {
  while (!held_.empty()) {
    const THeldWrite w = held_.front();
    held_.pop_front();
    if (w.PauseMs > 0) {
      holdTimer_->start(w.PauseMs);
      return;
    }
    WriteNow(w.Link, w.Bytes);
  }
}

void TLnz2PsuCtrl::DropHeld() {
  held_.clear();
  if (holdTimer_) holdTimer_->stop();
}

bool TLnz2PsuCtrl::SendQueued() {
  TLnz2Family* fam = Fam();
  if (!fam || AwaitingReply) return false;
  bool sent = false;
  for (int i = 0; i < 2; ++i) {
    if ((OutputOn[i] || !fam->QueueWaitsForOutput()) && (Ramp[i] == 0 || !fam->QueueWaitsWhileRamping()) &&
        !PendingCommand[i].empty()) {
      const std::string cmd = PendingCommand[i];
      if (fam->SendsOnOwnLink()) ExchangeOnLink(cmd, i + 1);
      else Exchange(cmd);
      PendingCommand[i].clear();
      FastPollsLeft = 10;
      PollIntervalIndex = 0;
      sent = true;
    }
  }
  return sent;
}

void TLnz2PsuCtrl::Written(int k) {
  if (unansweredSince_[k & 1] < 0) unansweredSince_[k & 1] = Clock().NowMs();
}

void TLnz2PsuCtrl::Answered(int k) { unansweredSince_[k & 1] = -1; }

bool TLnz2PsuCtrl::AnswerOverdue() {
  // While the worker runs the reset rule, that rule decides about the link.
  if (NoAnswerLimitMs <= 0 || waitExchanges_ > 0) return false;
  const int needed = Fam() ? Fam()->NeededLinks() : 3;
  const int64_t now = Clock().NowMs();
  for (int k = 0; k < 2; ++k) {
    if (!(needed & (1 << k)) || unansweredSince_[k] < 0 || now - unansweredSince_[k] <= NoAnswerLimitMs) continue;
    // A pair names the supply that went quiet; the other one may still answer.
    const QString who = needed == 3 ? " from PSU" + IntToText(k + 1) : QString();
    LinkLost("no answer" + who + " for " + QString::number(NoAnswerLimitMs / 1000.0) + " s");
    if (Owner) Owner->Refresh();  // no refresh timer runs now to show it
    return true;
  }
  return false;
}

void TLnz2PsuCtrl::Poll() {
  // A queued command is kept, not spent, while the links are down.
  if (!IsConnected(3)) return;
  if (AnswerOverdue()) return;
  if (SendQueued()) return;
  // A device poll waits for the worker's exchange still under way (its resets included).
  if (waitExchanges_ > 0) return;
  const int64_t now = Clock().NowMs();
  if (now - LastPollTime > Definition->PollDelay[PollIntervalIndex & 1]) {
    PollDevice();
    LastPollTime = now;
    if (FastPollsLeft > 0) --FastPollsLeft;
    else PollIntervalIndex = 1;
  }
}

bool TLnz2PsuCtrl::ThreadPollStep() {
  if (!IsConnected(3)) return false;
  if (AnswerOverdue()) return false;
  if (SendQueued()) return true;
  if (waitExchanges_ > 0) return true;
  return PollDevice();
}

bool TLnz2PsuCtrl::PollDevice() {
  if (Definition->ConnectType == connVirtual) return VirtualPoll();
  TLnz2Family* fam = Fam();
  if (!fam) return false;
  if (!fam->PollStep(*this)) return false;
  Busy = false;
  return IsConnected(3);
}

bool TLnz2PsuCtrl::VirtualPoll() {
  Sim.Tick();
  for (int i = 0; i < 2; ++i) {
    Register[i] = static_cast<uint32_t>(Sim.SimRegister[i]);
    Current[i] = RegisterToAmps(Register[i]);
    Local[i] = Sim.SimState[i] < 2;
    Changing[i] = Sim.SimRamping[i];
    OutputOn[i] = Sim.SimOut[i] > 0;
    ApplyChangingRule(i);
  }
  if (Owner) Owner->Refresh();
  Busy = false;
  return IsConnected(3);
}

void TLnz2PsuCtrl::ReplyComplete(int Which) {
  const int k = Which == 2 ? 1 : 0;
  const std::string chunk = SerialLink[k] ? SerialLink[k]->TakeReceived() : std::string();
  AwaitingReply = false;
  Answered(k);
  // A line from the supply answers the command written last, so status requests may go out
  // again at once; otherwise a set command's own reply would hold the read-back back for ten polls.
  StatusRequested = false;
  StatusWaitCount = 0;
  ReceiveText += chunk;
  if (Fam()) Fam()->ChunkStep(*this, k, chunk);
  if (ReceiveText.size() > 2048) ReceiveText.clear();
}

void TLnz2PsuCtrl::NetworkData(const std::string& Text) {
  AwaitingReply = false;
  Answered(0);
  if (Fam()) Fam()->NetworkStep(*this, Text);
}

void TLnz2PsuCtrl::ProcessReply(const std::string& Text) {
  if (Text == "0") return;
  TLnz2Family* fam = Fam();
  if (!fam) return;
  if (fam->EvaluateReply(*this, Text) && Owner) Owner->Refresh();
}

void TLnz2PsuCtrl::SetCurrent(int i, double Amps) {
  i &= 1;
  if (!IsConnected(3)) return;
  Demand[i] = Amps;
  LastDirection[i] = Amps > Current[i] ? 1 : -1;
  if (Definition->ConnectType == connVirtual) Sim.SetTarget(i, AmpsToRegister(Demand[i]));
  else if (Fam()) Fam()->SetStep(*this, i);
  LogLine(DisplayName() + ": Current = " + FormatFixed(3, Demand[0]) + ", " + FormatFixed(3, Demand[1]));
}

void TLnz2PsuCtrl::SetOutput(int i, bool On) {
  i &= 1;
  RequestedOn[i] = On;
  if (!On) Demand[i] = 0;
  if (!IsConnected(3)) return;
  Busy = true;
  if (Definition->ConnectType == connVirtual) Sim.RequestOutput(i, On);
  else if (Fam()) Fam()->OutputStep(*this, i, On);
  LogLine(DisplayName() + ": PSU" + IntToText(i + 1) + (On ? "ON" : "OFF"));
}

void TLnz2PsuCtrl::SetLocal(int i, bool IsLocal) {
  i &= 1;
  Busy = true;
  if (Definition->ConnectType == connVirtual) Sim.RequestLocal(i, IsLocal);
  else if (Fam()) Fam()->ControlStep(*this, i, IsLocal);
  LastRequestedLocal[i] = IsLocal;
  LogLine(DisplayName() + ": PSU" + IntToText(i + 1) + (IsLocal ? " LOCAL" : " REMOTE"));
}

void TLnz2PsuOwner::LinkOpenFailed(const QString& Cause) { ShowMessageDlg(Cause, mtWarning, mbOK, 0); }

QString TLnz2PsuCtrl::DisplayName() const { return ::DisplayName(*Definition); }

int32_t TLnz2PsuCtrl::AmpsToRegister(double Amps) const {
  const TCtrlDef& d = *Definition;
  const double span = d.iMax - d.iMin;
  // An empty current range has no map; every current then means the bottom register.
  if (span == 0 || !std::isfinite(Amps)) return static_cast<int32_t>(d.dwMin);
  const double v = static_cast<double>(static_cast<uint32_t>(d.dwMax - d.dwMin)) * (Amps - d.iMin) / span + d.dwMin;
  // Out-of-range values are held at the register type's limits rather than overflowing it.
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(v < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);  // truncation towards zero
}

double TLnz2PsuCtrl::RegisterToAmps(uint32_t Reg) const {
  const TCtrlDef& d = *Definition;
  const uint32_t span = d.dwMax - d.dwMin;
  if (span == 0) return d.iMin;
  return d.iMin + (d.iMax - d.iMin) * static_cast<double>(static_cast<uint32_t>(Reg - d.dwMin)) / static_cast<double>(span);
}

void TLnz2PsuCtrl::ApplyToleranceRule(int i) {
  if (std::fabs(Current[i] - Demand[i]) <= 0.01) Ramp[i] = 0;
  else Ramp[i] = Current[i] > Demand[i] ? -1 : 1;
}

void TLnz2PsuCtrl::ApplyChangingRule(int i) { Ramp[i] = Changing[i] == 1 ? LastDirection[i] : 0; }

void TLnz2PsuCtrl::ReportUnreadableReply(const QString& Reason) {
  // Logged once per run of bad replies, so a supply answering garbage cannot flood the log.
  if (UnreadableReplies++ == 0) LogLine(DisplayName() + ": unreadable reply ignored (" + Reason + ")");
}

void TLnz2PsuCtrl::ReplyReadOk() {
  ++RepliesRead;
  if (UnreadableReplies > 0)
    LogLine(DisplayName() + ": replies readable again after " + IntToText(UnreadableReplies) + " unreadable");
  UnreadableReplies = 0;
}

void TLnz2PsuCtrl::StartSim() {
  StopSim();
  Sim.Start();
  if (!simTimerWanted_) return;
  simTimer_ = new QTimer();
  simTimer_->setInterval(TLnz2VirtualSupply::TimerIntervalMs);
  QObject::connect(simTimer_, &QTimer::timeout, [this] { Sim.Tick(); });
  simTimer_->start();
}

void TLnz2PsuCtrl::StopSim() {
  delete simTimer_;
  simTimer_ = nullptr;
}
