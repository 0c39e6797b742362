/*
 * Connects the remote server to the controller windows on the user-interface thread. Start checks
 * that a server exists, the address, whether the server can still start and whether the port is
 * free. Only then does it fill the served list, open the board with one slot per window and give
 * the board a wake callback that queues a drain of waiting requests onto this object's thread,
 * where Execute answers each one. Once the server runs, hooks make each window's refresh publish a
 * snapshot built by RemoteSnapshotOf. Stop closes the board before stopping the server and then
 * clears the hooks.
 */
#include "remote/ui/Lnz2_remoteaccess.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QSlider>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_proglog.h"
#include "window/Lnz2_led.h"
#include "window/Lnz2_psuwin.h"

namespace {

// Converts Qt text to UTF-8 for the snapshot, setup and result types, which hold std::string.
std::string Text(const QString& S) { return S.toUtf8().toStdString(); }

// Every log line written while it lives ends with the remote mark.
class TRemoteLogMark {
 public:
  // SetLogSink(nullptr) hands back the sink in place, which is kept. The new sink then passes each
  // line on to it with kRemoteMark appended, and drops the line when there was no sink before.
  TRemoteLogMark() {
    previous_ = SetLogSink(nullptr);
    TLogSink forward = previous_;
    SetLogSink([forward](const QString& Line, bool Announce) {
      if (forward) forward(Line + QString::fromLatin1(TLnz2RemoteAccess::kRemoteMark), Announce);
    });
  }
  // Puts back the sink that was in place, so marks must end in the reverse order of their
  // creation.
  ~TRemoteLogMark() { SetLogSink(previous_); }
  // A copy would put back the same sink a second time when it ends.
  TRemoteLogMark(const TRemoteLogMark&) = delete;
  TRemoteLogMark& operator=(const TRemoteLogMark&) = delete;

 private:
  TLogSink previous_;
};

// Why nothing could listen on Address:Port (empty when it can, a moment ago).
QString ListenProblem(const QString& Address, int Port) {
  // The probe stops listening when it goes out of scope, so the port is free again for the server,
  // though another program can still take it in between.
  QTcpServer probe;
  if (probe.listen(QHostAddress(Address), static_cast<quint16>(Port))) return {};
  return QStringLiteral("the port %1 on %2 cannot be used (%3)").arg(Port).arg(Address, probe.errorString());
}

}  // namespace

TRemoteSnapshot RemoteSnapshotOf(const TLnz2PsuWin& w) {
  TRemoteSnapshot s;
  s.Present = true;
  s.Name = Text(ReadText(w.Definition.LongDescr));
  s.Family = Text(FamilyDisplayName(FamilyOf(w.Definition)));
  s.WritesAllowed = w.RemoteWrites;
  s.AstigIsAmps = w.Definition.AstigIsAmps;
  // The limits are put in order whatever way the definition holds them: iMin 5 and iMax -5 give
  // IMin -5 and IMax 5.
  s.IMin = std::min(w.Definition.iMin, w.Definition.iMax);
  s.IMax = std::max(w.Definition.iMin, w.Definition.iMax);
  const TLnz2PsuCtrl* e = w.Engine.get();
  s.Connected = e && e->IsConnected(3);
  // A link reset shows as the red lamp while connected; a lost link as the retries.
  s.LinkResetting = w.Reconnecting() || (s.Connected && w.ledOn->OnColor() == QColor(255, 0, 0));
  // Without an engine, the currents, mode and flags keep the defaults of TRemoteSnapshot.
  if (!e) return s;
  for (int i = 0; i < 2; ++i) {
    s.Current[i] = e->Current[i];
    s.Demand[i] = e->Demand[i];
    s.Output[i] = e->OutputOn[i];
    s.Local[i] = e->Local[i];
    // The ramp is reported only while connected; otherwise it reads 0.
    s.Ramp[i] = s.Connected ? e->Ramp[i] : 0;
  }
  // A fault counts only while connected, so a stale flag from a lost link is not shown.
  s.Fault = s.Connected && (e->Fault[0] || e->Fault[1]);
  // Strength and astigmatism come from the window's own formulas applied to the two currents, also
  // while disconnected.
  s.Strength = w.StrengthOf(s.Current[0], s.Current[1]);
  s.Astigmatism = w.AstigOf(s.Current[0], s.Current[1], s.Strength);
  if (s.Connected) {
    // "Computer" is the track bar's middle position on an unlocked window whose supplies (those
    // switched on) are under computer control: what the operator's digits need.
    bool local = false;
    // local becomes true when any supply is both switched on and under local control.
    for (int i = 0; i < 2; ++i) local |= s.Output[i] && s.Local[i];
    const int p = w.tbControl->value();
    // Example: bar at 1, unlocked and no switched-on local supply gives 1. The same bar with
    // supply 0 on and local gives 0, and bar at 0 gives 2. Disconnected, Mode keeps its default.
    if (p == 2 || local) s.Mode = 0;
    else if (p == 1 && !w.Locked()) s.Mode = 1;
    else s.Mode = 2;
  }
  return s;
}

// The options are read from the file once, here; Apply writes them back.
TLnz2RemoteAccess::TLnz2RemoteAccess(const QString& OptionsFile, QObject* Parent)
    : QObject(Parent), optionsFile_(OptionsFile), options_(ReadRemoteOptions(OptionsFile)) {}

// Stop returns at once when nothing runs.
TLnz2RemoteAccess::~TLnz2RemoteAccess() { Stop(QStringLiteral("the program is closing")); }

// True when the factory holds a callable.
bool TLnz2RemoteAccess::Available() const { return static_cast<bool>(RemoteServerFactory()); }

bool TLnz2RemoteAccess::CanStart() const {
  if (!Available()) return false;
  if (server_) return server_->CanStart();
  // With no server kept yet, a fresh one is made only to ask, and it is destroyed at the end of
  // the statement.
  return RemoteServerFactory()()->CanStart();
}

QString TLnz2RemoteAccess::ClientAddress() const {
  const QString host = options_.Address.contains(QLatin1Char(':')) ? "[" + options_.Address + "]" : options_.Address;
  return QStringLiteral("tango://%1:%2/lenzo2/ctrl/1#dbase=no").arg(host).arg(options_.Port);
}

QString TLnz2RemoteAccess::StateText() const {
  if (Running())
    return QStringLiteral("Serving %1 controllers; the first is %2").arg(served_.size()).arg(ClientAddress());
  if (!Available()) return QStringLiteral("This build of the program has no remote access.");
  if (!CanStart())
    return QStringLiteral("Remote access has run in this session and stopped: switched on, it starts when the program "
                          "is started again.");
  return QStringLiteral("Off: nothing listens.");
}

QString TLnz2RemoteAccess::Start(const QList<TLnz2PsuWin*>& Controllers) {
  // Already running reads as success: an empty answer.
  if (Running()) return {};
  if (!Available()) return QStringLiteral("this build of the program has no remote access");
  if (Controllers.isEmpty()) return QStringLiteral("there is no controller to serve");
  if (const QString problem = RemoteAddressProblem(options_.Address); !problem.isEmpty()) return problem;
  // The server object is made once and kept, so later calls ask the same object whether it can
  // still start.
  if (!server_) server_ = RemoteServerFactory()();
  if (!server_->CanStart())
    return QStringLiteral("remote access has already run in this program session; it starts again when the program "
                          "is started again");
  // The server library can be set up once per program run: a port that is taken is found
  // here, before that one chance is spent.
  if (const QString problem = ListenProblem(options_.Address, options_.Port); !problem.isEmpty()) return problem;

  served_.clear();
  // QPointer lets a window deleted later read as null in Execute and Stop instead of dangling.
  for (TLnz2PsuWin* w : Controllers) served_.append(QPointer<TLnz2PsuWin>(w));
  board_.Open(static_cast<int>(served_.size()));
  // The wake can come from the server's threads; the queued call moves the drain onto this
  // object's thread, where Execute may touch widgets.
  board_.SetWake([this] {
    QMetaObject::invokeMethod(
        this, [this] { board_.Drain([this](const TRemoteRequest& r) { return Execute(r); }); }, Qt::QueuedConnection);
  });
  // Each slot gets a snapshot before the server starts, so a client's first read finds data.
  for (TLnz2PsuWin* w : Controllers) Publish(*w);

  TRemoteServerSetup setup;
  setup.Address = Text(options_.Address);
  setup.Port = options_.Port;
  setup.Devices = static_cast<int>(served_.size());
  setup.Board = &board_;
  const std::string failure = server_->Start(setup);
  // On failure the board refuses anything and the served list is emptied, but server_ is kept.
  if (!failure.empty()) {
    board_.Close("remote access is off");
    served_.clear();
    return QString::fromStdString(failure);
  }
  // The hooks go on only after a successful start, so earlier refreshes publish nothing.
  SetHooks(true);
  // Called after the hooks are set, so a window asking RemoteAccessOn is told true.
  for (TLnz2PsuWin* w : Controllers) w->UpdateRemoteMarker();
  LogLine(QStringLiteral("Remote access started: %1 controllers at %2:%3")
              .arg(served_.size())
              .arg(options_.Address)
              .arg(options_.Port));
  return {};
}

void TLnz2RemoteAccess::Stop(const QString& Why) {
  if (!Running()) return;
  // The board is closed first, so a waiting write is refused with Why before the server and its
  // threads stop.
  board_.Close(Text(Why));
  server_->Stop();
  SetHooks(false);
  // Windows deleted meanwhile are skipped through their QPointer.
  for (const QPointer<TLnz2PsuWin>& w : served_)
    if (w) w->UpdateRemoteMarker();
  served_.clear();
  LogLine(QStringLiteral("Remote access stopped: ") + Why);
}

QString TLnz2RemoteAccess::Apply(const TRemoteOptions& New, const QList<TLnz2PsuWin*>& Controllers) {
  // Compared against the old options before they are overwritten.
  const bool moved = New.Address != options_.Address || New.Port != options_.Port;
  options_ = New;
  // The options are stored even when they cannot take effect now.
  WriteRemoteOptions(optionsFile_, options_);
  if (!New.Enabled) {
    Stop(QStringLiteral("switched off by the operator"));
    return {};
  }
  if (Running())
    return moved ? QStringLiteral("Remote access goes on at the address it started with; the new address and port "
                                  "take effect when the program is started again.")
                 : QString();
  if (!CanStart())
    return Available() ? QStringLiteral("Remote access has already run in this program session: it starts again when the "
                                        "program is started again.")
                       : QStringLiteral("This build of the program has no remote access.");
  const QString failure = Start(Controllers);
  return failure.isEmpty() ? QString() : QStringLiteral("Remote access could not start: ") + failure;
}

void TLnz2RemoteAccess::SetHooks(bool On) {
  TLnz2PsuWinHooks& hooks = PsuWinHooks();
  if (!On) {
    hooks.Refreshed = nullptr;
    hooks.RemoteAccessOn = nullptr;
    return;
  }
  hooks.Refreshed = [this](TLnz2PsuWin& w) { Publish(w); };
  hooks.RemoteAccessOn = [this] { return Running(); };
}

void TLnz2RemoteAccess::Publish(TLnz2PsuWin& Window) {
  // A window not in the served list finds index -1 and publishes nothing.
  const qsizetype i = served_.indexOf(QPointer<TLnz2PsuWin>(&Window));
  if (i >= 0) board_.Publish(static_cast<int>(i), RemoteSnapshotOf(Window));
}

TRemoteResult TLnz2RemoteAccess::Execute(const TRemoteRequest& r) {
  TLnz2PsuWin* w = r.Device >= 0 && r.Device < served_.size() ? served_.at(r.Device).data() : nullptr;
  if (!w) {
    // A deleted window inside the range has its slot cleared with an empty snapshot so clients no
    // longer see its last state; the answer then comes from CheckRequest on that empty snapshot.
    if (r.Device >= 0 && r.Device < served_.size()) board_.Publish(r.Device, TRemoteSnapshot{});
    return CheckRequest(TRemoteSnapshot{}, r);
  }
  // Judged on the window as it is now, not on the last publication.
  const TRemoteResult check = CheckRequest(RemoteSnapshotOf(*w), r);
  if (!check.Accepted) return check;
  if (!w->Engine)
    return TRemoteResult::Refused("WindowClosed", "the window of " + Text(ReadText(w->Definition.LongDescr)) +
                                                      " has been closed");
  TRemoteResult result = TRemoteResult::Ok();
  {
    // The mark lives only for the switch, so only the action's own log lines end with the remote
    // mark.
    TRemoteLogMark mark;
    switch (r.Action) {
      case TRemoteAction::SetDemand: {
        // As a step of the operator's digits: shown as sent, inside the range.
        const double amps = std::clamp(RoundToDemandStep(r.Value), std::min(w->Definition.iMin, w->Definition.iMax),
                                       std::max(w->Definition.iMin, w->Definition.iMax));
        // The spinner is set first so it shows the sent value; SpinnerStepped then applies it as a
        // step of the operator's digits.
        w->Spinners[r.Supply]->SetValue(amps);
        w->SpinnerStepped(r.Supply, amps);
        break;
      }
      case TRemoteAction::Zero:
        w->ZeroCurrents();
        break;
      case TRemoteAction::Disconnect:
        w->bnConnectClick();  // connected: the Disconnect button
        // Success is judged by the link afterwards: still connected means refused.
        if (w->Engine && w->Engine->IsConnected(3))
          result = TRemoteResult::Refused("DisconnectFailed", "the controller did not disconnect");
        break;
      case TRemoteAction::Connect:
        if (w->ConnectController()) {
          LogLine(QStringLiteral("Connected to ") + ReadText(w->Definition.LongDescr));
        } else {
          result = TRemoteResult::Refused("ConnectFailed", Text(w->ConnectFailureCause()));
          // The operator is told as after the Connect button (log line and box), once the
          // client has its answer: the box must not hold the request open.
          QPointer<TLnz2PsuWin> window(w);
          // With zero delay and w as context, the report runs after Execute has returned its
          // answer. It is dropped if the window goes, and the QPointer checks that again.
          QTimer::singleShot(0, w, [window] {
            if (window) window->ReportConnectFailure();
          });
        }
        break;
    }
  }
  // Runs after any action that passed the checks, refused or not, so clients see the state the
  // action left.
  w->Refresh();  // publishes the new state
  return result;
}
