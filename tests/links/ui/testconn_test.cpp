// The connection test terminal against the supply simulator on a pseudo-terminal and on a TCP
// port: what the operator sees after opening it, sending once, repeating, and closing.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/e2e_sim.h"
#include "common/engine_doubles.h"
#include "common/scripted_responder.h"
#include "control/Lnz2_psuctrl.h"
#include "links/ui/Lnz2_testconn.h"
#include "setup/Lnz2_setupctl.h"
#include "setup/Lnz2_setupdlg.h"
#include "window/Lnz2_psuwin.h"

namespace {

// Wait limit in milliseconds shared by the Until helper and every WaitCount call on the simulator
// below.
constexpr int kWaitMs = 8000;

// Hands Done and the limit to the simulator child's own waiting helper and returns its answer, so
// every test waits in the same way.
bool Until(const std::function<bool()>& Done, int Ms = kWaitMs) { return TE2eChild::Until(Done, Ms); }

// "hh:mm:ss:  text" and the like, whatever the system's time format puts first.
QRegularExpression Stamped(const QString& Rest) {
  // The escaped Rest follows the seconds at once, so a caller's Rest starts with its separator,
  // e.g. ": No response - reconnecting" matches "09:14:03: No response - reconnecting"; the
  // anchors make only a whole line match.
  return QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d") + QRegularExpression::escape(Rest) + "$");
}

// Each test starts from a QX405e record named "Q1" at 115200 baud on link 0, then picks serial or
// TCP and opens the terminal. TearDown destroys the terminal before it stops the simulator, so the
// terminal's session ends while the other side still runs.
class TestTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    Def = NewControllerDefaults();
    WriteText(Def.LongDescr, "Q1");
    Def.CtrlType = ctQX405e;
    Def.ReadDelay = 30;
    Def.BaudRate[0] = 115200;
  }
  void TearDown() override {
    Term.reset();
    Sim.Stop();
  }
  // An ASSERT here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test when the simulator does not start.
  void StartSerial(int Mode = rmWait) {
    ASSERT_TRUE(Sim.Start({"--pty"})) << Sim.Log();
    Def.ConnectType = connSerial;
    Def.RS232Mode = static_cast<int16_t>(Mode);
    WriteText(Def.COM1, Sim.Endpoint);
  }
  void StartTcp() {
    // The listening port is read back with Sim.Port() rather than fixed, both for the record and
    // for the expected window title.
    ASSERT_TRUE(Sim.Start({"--tcp", "0"})) << Sim.Log();
    Def.ConnectType = connEthernet;
    WriteText(Def.IP, "127.0.0.1");
    Def.IPPort = Sim.Port();
  }
  // Link picks which port of the record the terminal opens: 0 uses COM1, and 1 uses COM2 as in the
  // Heinzinger test.
  void Open(int Link = 0) {
    Term = std::make_unique<TLnz2TestConn>(nullptr, Link, Def);
    Term->show();
  }
  // Clearing first keeps earlier text from prefixing the new command; keyClicks types one key at a
  // time, as the operator would.
  void Type(const QString& Text) {
    Term->edIn->clear();
    QTest::keyClicks(Term->edIn, Text);
  }
  // Shared body of the serial send tests: one "S" must reach the simulator exactly once, its first
  // memo line must be the time followed by ":  S Ok", and the operation log must stay empty.
  void ExpectSendShowsReply() {
    Open();
    EXPECT_EQ(Term->windowTitle(), "Q1:  Serial port: " + Sim.Endpoint + "  115200 baud");
    EXPECT_EQ(Term->lbStatus->text().toStdString(), "Connection OK");
    Type("S");
    QTest::mouseClick(Term->bnSend, Qt::LeftButton);
    EXPECT_EQ(Sim.Received(), std::vector<std::string>{"S"}) << Sim.Log();
    ASSERT_FALSE(Memo().isEmpty());
    EXPECT_TRUE(Memo()[0].contains(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d:  S Ok"))) << Memo()[0].toStdString();
    EXPECT_TRUE(Log.Lines.isEmpty()) << "a test writes nothing to the operation log";
  }
  QStringList Memo() const { return Term->memOut->toPlainText().split('\n'); }
  // Counts memo lines that match Stamped(Rest) in full, to tell how often one message appeared.
  int MemoCount(const QString& Rest) const {
    int n = 0;
    const QRegularExpression re = Stamped(Rest);
    for (const QString& l : Memo()) n += re.match(l).hasMatch();
    return n;
  }

  TCtrlDef Def{};
  TE2eSim Sim;
  TScriptedResponder Boxes;
  TLogCapture Log;
  std::unique_ptr<TLnz2TestConn> Term;
};

TEST_F(TestTerminal, SerialSendShowsTheReplyWithItsTime) {
  ASSERT_NO_FATAL_FAILURE(StartSerial(rmWait));
  ExpectSendShowsReply();
}

TEST_F(TestTerminal, SerialRepliesAreCollectedInTheBackgroundModeToo) {
  Def.PollingMode = pmTimer;  // the controller window would run a receive thread here
  ASSERT_NO_FATAL_FAILURE(StartSerial(rmBackground));
  ExpectSendShowsReply();
}

TEST_F(TestTerminal, HistoryKeepsOneEntryPerCommandNewestFirst) {
  ASSERT_NO_FATAL_FAILURE(StartSerial());
  Open();
  // Three sends of two distinct texts: the second "S" adds no history entry, which leaves "C1L" at
  // index 0 and "S" at index 1.
  for (const char* c : {"S", "C1L", "S"}) {
    Type(c);
    QTest::keyClick(Term->edIn, Qt::Key_Return);  // "Send" is the default button
  }
  ASSERT_EQ(Term->cbPrev->count(), 2);
  EXPECT_EQ(Term->cbPrev->itemText(0), "C1L");
  EXPECT_EQ(Term->cbPrev->itemText(1), "S");
  EXPECT_EQ(Sim.Received(), (std::vector<std::string>{"S", "C1L", "S"}));
  // Emitting activated(1), as picking the entry in the list would, copies that entry back into the
  // input box.
  Term->cbPrev->activated(1);
  EXPECT_EQ(Term->edIn->text(), "S");
  // "Add CR-LF" unticked: the typed text goes out as it stands. Without a line end the device
  // does not answer, so the text goes out twice (with a reset between), and only the line feed
  // typed next ends the command.
  Term->cbCRLF->setChecked(false);
  Type("G1,5");
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  Term->edIn->setText("0\n");
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  EXPECT_TRUE(Sim.WaitCount("rx", "G1,5G1,50", 1, kWaitMs)) << Sim.Log();
}

TEST_F(TestTerminal, AutoSendsEverySecondUntilStop) {
  ASSERT_NO_FATAL_FAILURE(StartSerial());
  Open();
  Type("S");
  // Ticking Auto turns Send into a Start/Stop toggle; the box is locked while repeating and freed
  // again at Stop.
  QTest::mouseClick(Term->cbAuto, Qt::LeftButton);
  EXPECT_EQ(Term->bnSend->text(), "Start");
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  EXPECT_EQ(Term->bnSend->text(), "Stop");
  EXPECT_FALSE(Term->cbAuto->isEnabled());
  ASSERT_TRUE(Sim.WaitCount("rx", "S", 3, kWaitMs)) << Sim.Log();
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  EXPECT_EQ(Term->bnSend->text(), "Start");
  EXPECT_TRUE(Term->cbAuto->isEnabled());
  // The count taken at Stop must not grow during the wait that follows.
  const int sent = Sim.Count("rx", "S");
  QTest::qWait(1500);
  EXPECT_EQ(Sim.Count("rx", "S"), sent) << "nothing after Stop";
  EXPECT_GE(Memo().filter(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d:  S Ok")).size(), 3) << "each repeat shows its reply";
  QTest::mouseClick(Term->cbAuto, Qt::LeftButton);
  EXPECT_EQ(Term->bnSend->text(), "Send");
}

TEST_F(TestTerminal, UnansweredCommandGivesTwoReconnectRoundsThenTimedOut) {
  ASSERT_NO_FATAL_FAILURE(StartSerial());
  Open();
  // In "silent" mode the simulator logs commands as "rx-ignored" and does not answer, which drives
  // the reconnect rounds.
  ASSERT_TRUE(Sim.Control("silent"));
  QTest::qWait(100);
  Type("S");
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  EXPECT_EQ(MemoCount(": No response - reconnecting"), 2) << Term->memOut->toPlainText().toStdString();
  EXPECT_EQ(MemoCount(":  Timed out"), 1);
  EXPECT_TRUE(Stamped(":  Timed out").match(Memo().back()).hasMatch());
  // Adding ignored and received copies counts every "S" that reached the simulator, whatever its
  // mode at that moment.
  EXPECT_EQ(Sim.Count("rx-ignored", "S") + Sim.Count("rx", "S"), 2) << Sim.Log();
  // The link is open again: the next answered command goes through.
  ASSERT_TRUE(Sim.Control("ok"));
  QTest::qWait(100);
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  EXPECT_EQ(Term->lbStatus->text(), "Connection OK");
  EXPECT_EQ(MemoCount(":  Timed out"), 1);
  EXPECT_TRUE(Memo().back().contains("Switch")) << Memo().back().toStdString();
}

TEST_F(TestTerminal, PortThatDoesNotOpenSaysSoAndSendDoesNothing) {
  Def.ConnectType = connSerial;
  // A path that does not exist, so the port cannot open.
  WriteText(Def.COM1, "/dev/lenzo-no-such-port");
  Open();
  EXPECT_EQ(Term->lbStatus->text(), "Connection FAILED.  Check port settings.");
  Type("S");
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  EXPECT_TRUE(Term->memOut->toPlainText().isEmpty());
  // After the failed open there is no engine, so Send has nothing to write to and the memo stays
  // empty.
  EXPECT_FALSE(Term->Session().HasEngine());
}

// The operator tests the port of a controller that is connected: the terminal refuses it and
// the controller keeps polling undisturbed.
TEST_F(TestTerminal, PortOfAConnectedControllerIsRefusedAndTheControllerKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(StartSerial());
  // Default hooks, so the controller window is built the ordinary way and not through hooks a
  // previous test set.
  PsuWinHooks() = TLnz2PsuWinHooks{};
  TCtrlDef ctrl = Def;
  ctrl.PollingMode = pmTimer;
  // A short poll delay keeps polls coming often enough for three more to arrive within kWaitMs.
  ctrl.PollDelay[0] = ctrl.PollDelay[1] = 100;
  TLnz2PsuWin win(nullptr, ctrl);
  ASSERT_TRUE(win.ConnectController());
  Open();
  EXPECT_EQ(Term->lbStatus->text(),
            "Connection FAILED.  " + Sim.Endpoint + " is in use by a connected controller or another program.");
  // Polls counted after the refusal must keep growing, which shows the controller still owns and
  // uses the port.
  const int polls = Sim.Count("rx", "S");
  EXPECT_TRUE(Sim.WaitCount("rx", "S", polls + 3, kWaitMs)) << Sim.Log();
  EXPECT_TRUE(win.Engine->IsConnected(3));
  // The terminal closes before the controller disconnects, so the controller's port is released
  // last.
  Term->bnClose->click();
  win.DisconnectController();
}

TEST_F(TestTerminal, ClosingWhileRepeatingStopsTheRepeatBeforeTheLinkCloses) {
  ASSERT_NO_FATAL_FAILURE(StartSerial());
  Open();
  Type("S");
  QTest::mouseClick(Term->cbAuto, Qt::LeftButton);
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  ASSERT_TRUE(Sim.WaitCount("rx", "S", 1, kWaitMs));
  QTest::mouseClick(Term->bnClose, Qt::LeftButton);
  EXPECT_FALSE(Term->tmRepeat->isActive());
  EXPECT_FALSE(Term->Session().HasEngine());
  EXPECT_EQ(Term->result(), QDialog::Accepted);
  // A tick already on its way does nothing.
  Term->tmRepeatTimer();
  const int sent = Sim.Count("rx", "S");
  QTest::qWait(1300);
  EXPECT_EQ(Sim.Count("rx", "S"), sent);
  // The port is free again for a controller.
  TLnz2TestSession again(Def, 0, nullptr);
  EXPECT_TRUE(again.Open());
}

TEST_F(TestTerminal, NetworkRepliesAreShownAsTheyArrive) {
  ASSERT_NO_FATAL_FAILURE(StartTcp());
  Open();
  // A network title carries address and port and no baud rate, unlike the serial title.
  EXPECT_EQ(Term->windowTitle(), "Q1:  Ethernet:   IP 127.0.0.1  Port: " + QString::number(Sim.Port()));
  EXPECT_EQ(Term->lbStatus->text(), "Connection OK");
  Type("S");
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return Term->memOut->toPlainText().contains("S Ok"); })) << Sim.Log();
  const QStringList memo = Memo();
  // Over TCP the time stamp sits on a line of its own with the reply on the next, unlike the
  // serial memo where both share a line.
  const qsizetype at = memo.indexOf(QRegularExpression("^S Ok.*"));
  ASSERT_GE(at, 1);
  EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d$").match(memo[at - 1]).hasMatch()) << memo[at - 1].toStdString();
  EXPECT_EQ(Sim.Received(), std::vector<std::string>{"S"});
  // The simulator goes away: the terminal says so.
  Sim.Control("drop");
  EXPECT_TRUE(Until([&] { return MemoCount(":  Connection closed by the other side") == 1; })) << Sim.Log();
}

TEST_F(TestTerminal, RefusedNetworkConnectionWarnsThenFails) {
  Def.ConnectType = connEthernet;
  WriteText(Def.IP, "127.0.0.1");
  // A free port has no listener, so the connect is refused; the scripted responder expects the
  // warning box and answers OK before the status is checked.
  Def.IPPort = E2eFreePort();
  Boxes.Expect("Connection to " + FamilyDisplayName(ctQX405e) + " on 127.0.0.1 failed: Connection refused", mrOk);
  Open();
  EXPECT_EQ(Term->lbStatus->text(), "Connection FAILED.  Check port settings.");
}

// The setup dialog's button opens the terminal on the record being edited, for a network link
// as well as a serial one.
TEST_F(TestTerminal, SetupDialogOpensTheTerminalOnTheEditedRecord) {
  ASSERT_NO_FATAL_FAILURE(StartTcp());
  TSetupDlgOptions o;
  QString caption, status;
  // Plays the dialog's test action: runs the terminal modally, reads its caption and status from a
  // zero-delay timer that fires inside exec, then clicks Close to end exec.
  o.TestConnection = [&](QWidget* Owner, int Link, TCtrlDef& Working) {
    TLnz2TestConn t(Owner, Link, Working);
    QTimer::singleShot(0, &t, [&] {
      caption = t.windowTitle();
      status = t.lbStatus->text();
      t.bnClose->click();
    });
    t.exec();
  };
  TCtrlDef caller = NewControllerDefaults();
  WriteText(caller.LongDescr, "Q2");
  caller.ConnectType = connEthernet;
  WriteText(caller.IP, "127.0.0.1");
  // Port 1 differs from the port typed in the dialog, so the caption proves the terminal got the
  // edited record, and the last check proves the caller's record kept its own.
  caller.IPPort = 1;
  TLnz2SetupDlg dlg(nullptr, caller, o);
  dlg.show();
  dlg.edPort->setText(QString::number(Sim.Port()));
  ASSERT_TRUE(dlg.bnTest->isVisible()) << "shown on the network page too";
  dlg.bnTest->click();
  EXPECT_EQ(caption, "Q2:  Ethernet:   IP 127.0.0.1  Port: " + QString::number(Sim.Port()));
  EXPECT_EQ(status, "Connection OK");
  EXPECT_EQ(caller.IPPort, 1) << "the caller's record is untouched";
}

}  // namespace

namespace {

// The second port of a Heinzinger pair, tested alone: it opens and answers without the first.
TEST_F(TestTerminal, OnePortOfAHeinzingerPairAnswersOnItsOwn) {
  ASSERT_TRUE(Sim.Start({"--pty", "--family", "heinzinger"})) << Sim.Log();
  Def.CtrlType = ctHeinzinger;
  Def.ConnectType = connSerial;
  // COM1 points nowhere, so an answer on link 1 shows the second port works without the first.
  WriteText(Def.COM1, "/dev/lenzo-no-such-port");
  WriteText(Def.COM2, Sim.Endpoint2);
  Def.BaudRate[1] = 19200;
  Open(1);
  EXPECT_EQ(Term->windowTitle(), "Q1:  Serial port: " + Sim.Endpoint2 + "  19200 baud");
  EXPECT_EQ(Term->lbStatus->text().toStdString(), "Connection OK");
  Type("CURR?");
  QTest::mouseClick(Term->bnSend, Qt::LeftButton);
  // The reply to "CURR?" must come on the first try and be shown as a bare number after the time
  // stamp.
  EXPECT_EQ(MemoCount(": No response - reconnecting"), 0) << Term->memOut->toPlainText().toStdString();
  ASSERT_FALSE(Memo().isEmpty());
  EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d:  [-+0-9.eE]+$").match(Memo()[0]).hasMatch())
      << Memo()[0].toStdString();
}

}  // namespace
