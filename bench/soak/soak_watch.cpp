/*
 * Watches the program's controller windows from the user-interface thread. `Start` installs a log
 * sink that forwards each line to the program's previous sink and classifies it. It also installs
 * a message responder that counts each box and answers it. A 50 ms timer copies each window's
 * state into the atomic `Live` entries. A second timer, if started, acts as the operator. The
 * destructor restores the previous sink and removes the responder.
 */
#include "soak/soak_watch.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_msgdlg.h"
#include "window/Lnz2_psuwin.h"
#include "window/Lnz2_spin2.h"
#include "window/Lnz2_spinner.h"

QString SoakName(int Index, const char* Family, const char* Path) {
  // For example, Index 4 with "X" and "tcp" gives "K05 X tcp". Index + 1 is padded to two digits,
  // and the whole name is cut to 32 characters.
  return QStringLiteral("K%1 %2 %3").arg(Index + 1, 2, 10, QChar('0')).arg(Family, Path).left(32);
}

int SoakControllerOf(const QString& Text) {
  static const QRegularExpression name(QStringLiteral("\\bK(\\d\\d) "));
  const QRegularExpressionMatch m = name.match(Text);
  // "K05 ..." gives 4. Text with no "Knn " gives −1.
  return m.hasMatch() ? m.captured(1).toInt() - 1 : -1;
}

TSoakWatch::TSoakWatch(std::vector<TLnz2PsuWin*> Windows, std::function<double()> Now, uint64_t Seed)
    : windows_(std::move(Windows)), now_(std::move(Now)), sampler_(new QTimer(this)), operator_(new QTimer(this)),
      rng_(Seed ^ 0x6f70657261746f72ull) {
  for (size_t i = 0; i < windows_.size(); ++i) Live.push_back(std::make_unique<TSoakLive>());
  LossesShownAt.resize(windows_.size());
  RecentLines.resize(windows_.size());
  repliesAtDown_.assign(windows_.size(), 0);
  sampler_->setInterval(50);
  connect(sampler_, &QTimer::timeout, this, [this] { Sample(); });
  connect(operator_, &QTimer::timeout, this, [this] { OperatorStep(); });
}

TSoakWatch::~TSoakWatch() {
  SetLogSink(programSink_);
  SetMessageResponder(nullptr);
}

void TSoakWatch::Start() {
  programSink_ = SetLogSink([this](const QString& Text, bool Announce) { OnLog(Text, Announce); });
  SetMessageResponder([this](const TMessageRequest& r) {
    if (r.Text.startsWith(QStringLiteral("Connection to ")) && r.Text.contains(QStringLiteral(" lost: "))) ++LostBoxes;
    QString key = r.Text;
    // Masking the number counts the same message from different controllers under one key.
    key.replace(QRegularExpression(QStringLiteral("\\bK\\d\\d ")), QStringLiteral("Knn "));
    ++Boxes[key.left(120)];
    // Answers Yes where the box offers it and Ok otherwise, so no box waits for a person.
    return (r.Buttons & mbYes) ? int(mrYes) : int(mrOk);
  });
  // Samples once at start, so `Live` holds real values before the first timer tick.
  Sample();
  sampler_->start();
}

void TSoakWatch::StartOperator(int PeriodMs) {
  if (PeriodMs > 0) operator_->start(PeriodMs);
}

void TSoakWatch::StopOperator() { operator_->stop(); }

void TSoakWatch::Sample() {
  for (size_t i = 0; i < windows_.size(); ++i) {
    const TLnz2PsuWin* w = windows_[i];
    TSoakLive& l = *Live[i];
    const bool connected = w->Engine && w->Engine->IsConnected(3);
    const long replies = w->Engine ? w->Engine->RepliesRead : 0;
    if (w->LinkDown) {
      // A loss is counted, with its time, only when the previous sample showed the link up.
      if (!l.LinkDown.load()) {
        ++l.LossesShown;
        LossesShownAt[i].push_back(now_());
      }
      // This is kept current while the link shows down. For example, 100 replies at the last down
      // sample and 107 now give `RepliesSinceUp` = 7.
      repliesAtDown_[i] = replies;
    }
    l.RepliesSinceUp = replies - repliesAtDown_[i];
    l.Replies = replies;
    l.LinkDown = w->LinkDown;
    l.Connected = connected;
  }
}

void TSoakWatch::OnLog(const QString& Text, bool Announce) {
  if (programSink_) programSink_(Text, Announce);
  const int c = SoakControllerOf(Text);
  if (c < 0) return;
  // A number taken from the text can exceed the windows', so it is bounds-checked before indexing.
  if (static_cast<size_t>(c) < RecentLines.size()) {
    std::deque<QString>& recent = RecentLines[static_cast<size_t>(c)];
    recent.push_back(QString::number(now_(), 'f', 1) + " s: " + Text);
    if (recent.size() > 30) recent.pop_front();
  }
  // The first matching text decides the kind. Lines that match none still go into `RecentLines`
  // but make no event.
  TSoakLogKind kind;
  if (Text.contains(QStringLiteral(": connection lost: "))) kind = TSoakLogKind::Lost;
  else if (Text.startsWith(QStringLiteral("Reconnected to "))) kind = TSoakLogKind::Reconnected;
  else if (Text.contains(QStringLiteral(": unreadable reply ignored"))) kind = TSoakLogKind::Unreadable;
  else if (Text.contains(QStringLiteral(": replies readable again"))) kind = TSoakLogKind::ReadableAgain;
  else if (Text.startsWith(QStringLiteral("Problem connecting to "))) kind = TSoakLogKind::ConnectProblem;
  else if (Text.contains(QStringLiteral(": answering again after "))) kind = TSoakLogKind::AnsweredAfterResets;
  else return;
  LogEvents.push_back({now_(), c, kind});
  if (kind == TSoakLogKind::AnsweredAfterResets && static_cast<size_t>(c) < Live.size()) ++Live[static_cast<size_t>(c)]->AnsweredAfterResets;
}

void TSoakWatch::OperatorStep() {
  // One controller that is up: under "Manual" it is taken to "Computer", else a digit of one
  // supply is stepped (a step the spinner refuses, beyond the limits, sends nothing).
  const size_t i = std::uniform_int_distribution<size_t>(0, windows_.size() - 1)(rng_);
  TLnz2PsuWin* w = windows_[i];
  if (!w->Engine || !w->Engine->IsConnected(3) || w->LinkDown || !w->isEnabled()) return;
  if (w->tbControl->value() != 1) {
    if (!w->tbControl->isEnabled()) return;
    // Moves the control selector one step toward value 1: up from 2, down from any other value.
    QTest::keyClick(w->tbControl, w->tbControl->value() == 2 ? Qt::Key_Up : Qt::Key_Down);
    ++OperatorControlMoves;
    return;
  }
  TLnz2Spinner* s = std::uniform_int_distribution<int>(0, 1)(rng_) ? w->sp1 : w->sp0;
  const int digit = std::uniform_int_distribution<int>(1, 2)(rng_);
  // Picks digit 1 or 2. The step is skipped if the spinner has no such digit.
  if (digit >= static_cast<int>(s->sp2.size())) return;
  // Upwards more often while low, so the currents wander rather than sit at zero.
  const bool up = std::uniform_real_distribution<double>(0, 1)(rng_) < (s->Value() < 5 ? 0.8 : 0.4);
  QPushButton* b = up ? s->sp2[digit]->bnUp : s->sp2[digit]->bnDn;
  // A disabled or hidden button is not clicked, so `OperatorSteps` counts only clicks that were
  // made.
  if (!b->isEnabled() || !b->isVisibleTo(w)) return;
  QTest::mouseClick(b, Qt::LeftButton);
  ++OperatorSteps;
}
