// The response window: what it shows for each writer, its bound, and the traffic of a real
// controller window on the supply simulator over each link while "Diagnostics" is ticked.

#include <QCheckBox>
#include <QScreen>
#include <QScrollBar>

#include <utility>

#include "app/Lnz2_respwinlink.h"
#include "links/Lnz2_traffic.h"
#include "links/ui/Lnz2_respwin.h"
#include "links/ui/e2e_fixture.h"

namespace {

QStringList Shown(TLnz2RespWin& W) {
  W.Flush();
  return W.mem->toPlainText().split('\n');
}

TEST(ResponseWindow, ShowsWhatEachWriterGivesIt) {
  TLnz2RespWin w(nullptr);
  EXPECT_EQ(w.objectName(), "Lnz2RespWin");
  EXPECT_EQ(w.size(), QSize(259, 156));
  EXPECT_EQ(w.mem->geometry(), QRect(8, 8, 259 - 16, 156 - 16));
  w.show();
  w.resize(400, 300);
  QApplication::processEvents();
  EXPECT_EQ(w.mem->geometry(), QRect(8, 8, 400 - 16, 300 - 16)) << "equal margins on every side";
  EXPECT_TRUE(w.mem->isReadOnly());

  w.AddText("> MEAS:CURR?\r\n");
  w.AddText("1");
  EXPECT_EQ(Shown(w), QStringList({"> MEAS:CURR?", "1"})) << "a command's own line end makes no empty line";
  w.ShowReply("0,12.5");
  const QStringList reply = Shown(w);
  ASSERT_EQ(reply.size(), 2);
  EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d").match(reply[0]).hasMatch()) << reply[0].toStdString();
  EXPECT_EQ(reply[1], "0,12.5");
  w.ShowReply("");
  w.AddText("");
  EXPECT_EQ(Shown(w), reply) << "empty texts change nothing";
  w.ShowLines({"A", "", "B"});
  const QStringList lines = Shown(w);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines.mid(1), QStringList({"A", "B"}));
}

TEST(ResponseWindow, KeepsTheNewestLinesOfALongNight) {
  TLnz2RespWin w(nullptr, 300);
  for (int i = 0; i < 1000; ++i) {
    w.AddText(QStringLiteral("> S %1").arg(i));
    if (i % 37 == 0) w.Flush();  // drawn now and then, as the redraw timer does
  }
  const QStringList shown = Shown(w);
  EXPECT_EQ(shown.size(), 300);
  EXPECT_EQ(shown.back(), "> S 999");
  EXPECT_EQ(shown.front(), "> S 700");
  EXPECT_EQ(w.Text().LineCount(), 300);
  // In view: the newest lines, as long as the operator has not scrolled back.
  w.show();
  QApplication::processEvents();
  ASSERT_FALSE(w.mem->VisibleLines().isEmpty());
  EXPECT_EQ(w.mem->VisibleLines().back(), "> S 999");
  w.mem->verticalScrollBar()->setValue(0);
  w.AddText("> S 1000");
  w.Flush();
  EXPECT_EQ(w.mem->VisibleLines().front(), "> S 701") << "scrolled back: the view stays where it is";
}

TEST(ResponseWindow, OneRedrawTickDrawsEveryWindowWithNewsEvenWhenOneClosedMeanwhile) {
  std::vector<std::unique_ptr<TLnz2RespWin>> ws;
  for (int i = 0; i < 3; ++i) {
    ws.push_back(std::make_unique<TLnz2RespWin>(nullptr));
    ws.back()->show();
  }
  QApplication::processEvents();
  // More lines than fit: the view follows the newest line once the window is drawn.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 50; ++k) ws[static_cast<size_t>(i)]->AddText(QStringLiteral("> S %1.%2").arg(i).arg(k));
  for (const auto& w : ws) EXPECT_TRUE(w->RedrawPending());
  ws[1].reset();  // its controller disconnected before the tick
  QTest::qWait(TLnz2RespWin::RedrawIntervalMs + 300);
  EXPECT_EQ(ws[0]->mem->VisibleLines().back(), "> S 0.49");
  EXPECT_EQ(ws[2]->mem->VisibleLines().back(), "> S 2.49");
  EXPECT_FALSE(ws[0]->RedrawPending());
  EXPECT_FALSE(ws[2]->RedrawPending());
}

// Counts the paint events a widget gets.
class TPaintCount : public QObject {
 public:
  explicit TPaintCount(QWidget* W) { W->installEventFilter(this); }
  int Take() { return std::exchange(n_, 0); }

 protected:
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() == QEvent::Paint) ++n_;
    return false;
  }

 private:
  int n_ = 0;
};

// The window is up, away from the pointer, and its box does not have the focus: the operator
// works in another window.
void ShowWhileTheOperatorWorksElsewhere(TLnz2RespWin& W) {
  W.move(600, 600);
  W.show();
  QApplication::processEvents();
  QCursor::setPos(10, 10);
  W.mem->clearFocus();
  QApplication::processEvents();
}

TEST(ResponseWindow, ScrollBarsAreExactAtEveryRedrawAndDrawnAgainOnlyWhenTheirHandleMoves) {
  TLnz2RespWin w(nullptr);
  ShowWhileTheOperatorWorksElsewhere(w);
  ASSERT_FALSE(w.mem->underMouse());
  QScrollBar* bar = w.mem->verticalScrollBar();
  TPaintCount barPaints(bar), viewPaints(w.mem->viewport());
  const auto add = [&](int From, int Count) {
    for (int i = From; i < From + Count; ++i) w.AddText(QStringLiteral("> S %1").arg(i));
  };
  const auto addAndDraw = [&](int From, int Count) {
    add(From, Count);
    w.Flush();
    QApplication::processEvents();
  };
  addAndDraw(0, 100);
  const int inView = static_cast<int>(w.mem->VisibleLines().size());
  ASSERT_GT(inView, 1);
  EXPECT_TRUE(bar->isVisible()) << "the first text longer than the box shows the scroll bar";
  EXPECT_EQ(bar->maximum(), 100 - inView);
  EXPECT_GT(barPaints.Take(), 0);
  for (int from = 100; from < 400; from += 100) {
    addAndDraw(from, 100);
    EXPECT_EQ(w.mem->VisibleLines().back(), QStringLiteral("> S %1").arg(from + 99)) << "the newest line at once";
    EXPECT_EQ(bar->maximum(), from + 100 - inView) << "exact at every redraw";
    EXPECT_EQ(bar->value(), bar->maximum()) << "following the newest line";
  }
  // The handle is as short as it gets and stays at the end: nothing about the bar to draw.
  barPaints.Take();
  addAndDraw(400, 100);
  EXPECT_EQ(bar->maximum(), 500 - inView);
  EXPECT_EQ(barPaints.Take(), 0);

  // Lines added after a redraw are in the bars the moment the operator reaches for the box; the
  // next tick has nothing left to draw.
  add(500, 5);
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(w.mem, &focus);
  EXPECT_EQ(bar->maximum(), 505 - inView);
  EXPECT_EQ(w.mem->VisibleLines().back(), "> S 504");
  QApplication::processEvents();
  viewPaints.Take();
  w.Flush();
  QApplication::processEvents();
  EXPECT_EQ(viewPaints.Take(), 0);

  // The operator scrolls back: the handle moves, the bar is drawn, the view stays there.
  bar->setValue(0);
  QApplication::processEvents();
  EXPECT_GT(barPaints.Take(), 0);
  EXPECT_FALSE(w.mem->Following());
  addAndDraw(505, 10);
  EXPECT_EQ(w.mem->VisibleLines().front(), "> S 0");
  EXPECT_EQ(bar->maximum(), 515 - inView);
}

TEST(ResponseWindow, AHandleThatShrinksWhileNobodyIsAtTheBoxIsDrawnAFewSecondsLaterOrWhenTheOperatorComes) {
  TLnz2RespWin w(nullptr);
  ShowWhileTheOperatorWorksElsewhere(w);
  QScrollBar* bar = w.mem->verticalScrollBar();
  TPaintCount barPaints(bar);
  int n = 0;
  const auto addAndDraw = [&](int Count) {
    for (int i = 0; i < Count; ++i, ++n) w.AddText(QStringLiteral("> S %1").arg(n));
    w.Flush();
    QApplication::processEvents();
  };
  // Just longer than the box: the bar appears with a long handle.
  addAndDraw(static_cast<int>(w.mem->VisibleLines().size()) + 12);
  addAndDraw(1);
  const int inView = static_cast<int>(w.mem->VisibleLines().size());
  ASSERT_TRUE(bar->isVisible());
  ASSERT_GT(barPaints.Take(), 0);
  // Two more lines shorten the handle: the range is exact, its picture waits.
  addAndDraw(2);
  EXPECT_EQ(bar->maximum(), n - inView);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(barPaints.Take(), 0);
  EXPECT_TRUE(w.RedrawPending()) << "the picture is owed even if no more text comes";
  QTest::qWait(TLnz2TrafficView::LazyBarDrawMs + 2 * TLnz2RespWin::RedrawIntervalMs);
  EXPECT_GT(barPaints.Take(), 0);
  EXPECT_FALSE(w.RedrawPending()) << "nothing owed any more: no more ticks";

  // The handle shortens again, and the operator comes to the box: drawn at once.
  addAndDraw(2);
  EXPECT_EQ(barPaints.Take(), 0);
  QFocusEvent focus(QEvent::FocusIn);
  QApplication::sendEvent(w.mem, &focus);
  QApplication::processEvents();
  EXPECT_GT(barPaints.Take(), 0);
  EXPECT_EQ(bar->maximum(), n - inView);
}

// What is on screen, from the window's backing store (not a fresh paint).
QImage OnScreen(QWidget& W) { return W.screen()->grabWindow(W.winId()).toImage(); }

TEST(ResponseWindow, DrawingOnlyTheNewLinesShowsTheSameAsDrawingItAllAgain) {
  TLnz2RespWin w(nullptr);
  ShowWhileTheOperatorWorksElsewhere(w);
  int n = 0;
  const auto addAndDraw = [&](int Count) {
    for (int i = 0; i < Count; ++i, ++n) w.AddText(QStringLiteral("> G1,%1 reply %2").arg(n * 37).arg(n));
    w.Flush();
    QApplication::processEvents();
  };
  addAndDraw(40);
  for (int k : {1, 3, 2, 7}) {
    addAndDraw(k);
    const QImage moved = OnScreen(w);
    w.mem->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(moved, OnScreen(w)) << "after " << k << " new lines";
    EXPECT_EQ(w.mem->VisibleLines().back(), QStringLiteral("> G1,%1 reply %2").arg((n - 1) * 37).arg(n - 1));
  }
}

TEST(ResponseWindow, TheOperatorsCloseBoxEndsItAndItsHolderSeesThat) {
  QWidget owner;
  auto link = MakeResponseWindow(&owner);
  ASSERT_NE(link->View(), nullptr);
  link->ResponseWidget()->show();
  link->ResponseWidget()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(link->View(), nullptr);
  EXPECT_EQ(link->ResponseWidget(), nullptr);
  link.reset();  // nothing left to delete twice
  // And when its owner goes first.
  auto* other = new QWidget;
  auto link2 = MakeResponseWindow(other);
  delete other;
  EXPECT_EQ(link2->View(), nullptr);
}

// Everything a response window was asked to show, in order.
class TRecordingRespWin : public TLnz2RespWin {
 public:
  using TLnz2RespWin::TLnz2RespWin;
  void AddText(const QString& T) override {
    Calls << "add:" + T;
    TLnz2RespWin::AddText(T);
  }
  void ShowReply(const QString& T) override {
    Calls << "reply:" + T;
    TLnz2RespWin::ShowReply(T);
  }
  void ShowLines(const QStringList& L) override {
    Calls << "lines:" + L.join('|');
    TLnz2RespWin::ShowLines(L);
  }
  QStringList Calls;
};

class ResponseWindowOnLink : public E2eFixture, public ::testing::WithParamInterface<TE2eLink> {
 protected:
  void SetUp() override {
    E2eFixture::SetUp();
    PsuWinHooks().MakeResponseWindow = [this](QWidget* Owner) -> std::unique_ptr<TLnz2ResponseLink> {
      Rec = new TRecordingRespWin(Owner);
      return std::make_unique<TLnz2RespWinLink>(Rec);
    };
  }
  // Index of the first call at or after From that starts with Start, or -1.
  qsizetype Find(const QString& Start, qsizetype From = 0) const {
    for (qsizetype i = From; i < Rec->Calls.size(); ++i)
      if (Rec->Calls[i].startsWith(Start)) return i;
    return -1;
  }
  QPointer<TRecordingRespWin> Rec;
};

TEST_P(ResponseWindowOnLink, ShowsCommandsAndRepliesInOrder) {
  E2E_START(GetParam());
  MakeWindow();
  ASSERT_TRUE(ClickConnect()) << Sim.Log();
  // Ticked at once, before the first refresh sends the queued control commands.
  EXPECT_TRUE(Win->cbDiag->isEnabled());
  Win->cbDiag->setChecked(true);
  Win->Refresh();
  ASSERT_TRUE(Rec);
  EXPECT_EQ(Rec->windowTitle(), "Q7 e2e Response");
  EXPECT_TRUE(Rec->isVisible());
  ASSERT_TRUE(Until([&] { return Find("add:> S\n") >= 0 && (Find("lines:S Ok") >= 0 || Find("add:S Ok") >= 0); }))
      << Rec->Calls.join("\n").toStdString() << Sim.Log();

  const qsizetype c1 = Find("add:> C1L\n"), c2 = Find("add:> C2L\n"), s = Find("add:> S\n");
  ASSERT_GE(c1, 0);
  EXPECT_GT(c2, c1);
  EXPECT_GT(s, c2);
  switch (GetParam()) {
    case TE2eLink::SerialWait:
      // The status reply comes back from the link's worker as received text, after its command.
      EXPECT_GT(Find("add:S Ok", s), s);
      break;
    case TE2eLink::SerialBackground: {
      // Each byte as it arrives, then the whole line.
      const qsizetype ok = Find("add:O", c2);
      ASSERT_GT(ok, c2);
      EXPECT_EQ(Rec->Calls.mid(ok, 4), QStringList({"add:O", "add:K", "add:\r", "add:\n"}));
      EXPECT_GT(Find("add:OK\r\n", ok), ok);
      const qsizetype status = Find("add:S Ok", s);
      ASSERT_GT(status, s);
      EXPECT_EQ(Rec->Calls[s + 1], "add:S") << "the status reply's first byte";
      break;
    }
    default:
      EXPECT_GT(Find("add:OK", c1), c1);
      EXPECT_GT(Find("add:S Ok", s), s);
      break;
  }
  // What the window holds is what it was given, newest last.
  Rec->Flush();
  EXPECT_FALSE(Rec->mem->toPlainText().isEmpty());

  // Unticked: gone at the next refresh. Ticked again, then disconnected: gone and unticked.
  Win->cbDiag->setChecked(false);
  Win->Refresh();
  EXPECT_FALSE(Rec);
  Win->cbDiag->setChecked(true);
  Win->Refresh();
  ASSERT_TRUE(Rec);
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
  EXPECT_FALSE(Rec);
  EXPECT_FALSE(Win->cbDiag->isChecked());
  EXPECT_FALSE(Win->cbDiag->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Links, ResponseWindowOnLink,
                         ::testing::Values(TE2eLink::SerialWait, TE2eLink::SerialBackground, TE2eLink::Tcp),
                         [](const ::testing::TestParamInfo<TE2eLink>& i) { return LinkName(i.param); });

TEST_F(E2eFixture, ClosingTheResponseWindowUnticksDiagnostics) {
  PsuWinHooks().MakeResponseWindow = [](QWidget* Owner) { return MakeResponseWindow(Owner); };
  E2E_START(TE2eLink::SerialWait);
  MakeWindow();
  ASSERT_TRUE(ClickConnect()) << Sim.Log();
  Win->cbDiag->setChecked(true);
  Win->Refresh();
  ASSERT_NE(Win->ResponseView(), nullptr);
  Win->ResponseWindow->ResponseWidget()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Win->ResponseView(), nullptr);
  Win->Refresh();
  EXPECT_FALSE(Win->cbDiag->isChecked());
  EXPECT_EQ(Win->ResponseWindow, nullptr);
}

}  // namespace

namespace {

// A Heinzinger pair on two pseudo-terminals: each supply's reply is shown with the index of its
// link in front ("0," supply 1, "1," supply 2), after the query that asked for it.
class HeinzingerResponseWindow : public ResponseWindowOnLink {
 protected:
  void StartPair(int Mode) {
    ASSERT_TRUE(Sim.Start({"--pty", "--family", "heinzinger", "--remote"})) << Sim.Log();
    WriteText(Def.LongDescr, "H1 e2e");
    Def.CtrlType = ctHeinzinger | ctTrueCurrentFlag;
    Def.ConnectType = connSerial;
    Def.RS232Mode = static_cast<int16_t>(Mode);
    WriteText(Def.COM1, Sim.Endpoint);
    WriteText(Def.COM2, Sim.Endpoint2);
    Def.BaudRate[1] = 115200;
  }
  void ExpectPrefixedReplies(const QString& Kind) {
    MakeWindow();
    ASSERT_TRUE(ClickConnect()) << Sim.Log();
    Win->cbDiag->setChecked(true);
    Win->Refresh();
    ASSERT_TRUE(Rec);
    EXPECT_EQ(Rec->windowTitle(), "H1 e2e Response");
    // The window may open in the middle of a round: wait for a query, its link-0 reply, the next
    // query and its link-1 reply, in that order.
    ASSERT_TRUE(Until([&] {
      const qsizetype q = Find("add:> MEAS:CURR?\n");
      const qsizetype a = q < 0 ? -1 : Find(Kind + "0,", q);
      const qsizetype n = q < 0 ? -1 : Find("add:> MEAS:CURR?\n", q + 1);
      return a >= 0 && n >= 0 && Find(Kind + "1,", n) >= 0;
    })) << Rec->Calls.join("\n").toStdString() << Sim.Log();
    const qsizetype q1 = Find("add:> MEAS:CURR?\n");
    ASSERT_GE(q1, 0);
    const qsizetype r0 = Find(Kind + "0,", q1);
    ASSERT_GT(r0, q1);
    const qsizetype q2 = Find("add:> MEAS:CURR?\n", q1 + 1);
    ASSERT_GT(q2, q1);
    EXPECT_GT(Find(Kind + "1,", q2), q2);
    // The number after the prefix is the supply's current (both start at zero).
    EXPECT_TRUE(QRegularExpression("^" + Kind + "0,[-+0-9.eE]+\\r?\\n?$").match(Rec->Calls[r0]).hasMatch())
        << Rec->Calls[r0].toStdString();
    // Disconnecting hands the pair back to manual control, which the operator is asked to do.
    Boxes.Expect("Set the control switch on both supplies to LOCAL", mrOk);
    QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
    EXPECT_FALSE(Rec);
  }
};

TEST_F(HeinzingerResponseWindow, WaitModeShowsEachReplyWithItsLinkIndex) {
  ASSERT_NO_FATAL_FAILURE(StartPair(rmWait));
  // Wait-mode replies come back from the link's worker as received text, as in background mode.
  ExpectPrefixedReplies("add:");
}

TEST_F(HeinzingerResponseWindow, BackgroundModeAddsEachReplyWithItsLinkIndex) {
  ASSERT_NO_FATAL_FAILURE(StartPair(rmBackground));
  ExpectPrefixedReplies("add:");
}

}  // namespace
