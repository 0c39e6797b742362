// The connection test's exchanges, on fake links with a steppable clock, and the one case that
// needs a real port: a port held by a connected controller is refused, not taken over.

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>

#include "common/engine_doubles.h"
#include "common/scripted_responder.h"
#include "control/Lnz2_psuctrl.h"
#include "links/Lnz2_testsession.h"
#include "links/Scommmain.h"
#include "links/link_test_util.h"

namespace {

// Matches the h:mm:ss or hh:mm:ss stamp at the very start of a line. The anchor ensures only a
// leading stamp is removed.
const QRegularExpression kStamped(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d"));

// Fails the test for any line without a leading stamp, then strips the stamp so the remaining text
// can be compared as a fixed string.
QStringList WithoutStamps(const QStringList& Lines) {
  QStringList out;
  for (const QString& l : Lines) {
    EXPECT_TRUE(kStamped.match(l).hasMatch()) << l.toStdString();
    out << QString(l).remove(kStamped);
  }
  return out;
}

class TestSession : public ::testing::Test {
 protected:
  // Two serial ports at different rates, so a test can tell from the caption or from the fake port
  // touched which link a session used.
  void SetUp() override {
    Def = NewControllerDefaults();
    WriteText(Def.LongDescr, "Lens 3");
    Def.ConnectType = connSerial;
    WriteText(Def.COM1, "COM1");
    WriteText(Def.COM2, "COM2");
    Def.BaudRate[0] = 9600;
    Def.BaudRate[1] = 19200;
  }
  // Link picks the definition's port: 0 is COM1, 1 is COM2. The fake ports and the clock are
  // injected before Open; the network link is given at construction.
  std::unique_ptr<TLnz2TestSession> Make(int Link) {
    auto s = std::make_unique<TLnz2TestSession>(Def, Link, &Net);
    s->SetSerialLinkFactory(Ports.Factory());
    s->SetClock(&Clock);
    return s;
  }
  TCtrlDef Def{};
  TFakeSerialPorts Ports;
  TFakeNetLink Net;
  TTestClock Clock;
  TScriptedResponder Boxes;
  TLogCapture Log;
};

TEST_F(TestSession, CaptionNamesTheLinkUnderTest) {
  Def.CtrlType = ctHeinzinger;
  // Link 1 takes COM2 with the second rate, and link 0 takes COM1 with the first.
  EXPECT_EQ(TLnz2TestSession::Caption(Def, 1), "Lens 3:  Serial port: COM2  19200 baud");
  EXPECT_EQ(TLnz2TestSession::Caption(Def, 0), "Lens 3:  Serial port: COM1  9600 baud");
  Def.ConnectType = connEthernet;
  WriteText(Def.IP, "192.168.1.40");
  Def.IPPort = 9100;
  EXPECT_EQ(TLnz2TestSession::Caption(Def, 0), "Lens 3:  Ethernet:   IP 192.168.1.40  Port: 9100");
  Def.ConnectType = connVirtual;
  // A virtual connection has no link details, so only the description and its separator remain.
  EXPECT_EQ(TLnz2TestSession::Caption(Def, 0), "Lens 3:  ");
}

TEST_F(TestSession, AnsweredSerialCommandShowsEachReplyLineWithTheTime) {
  Ports.Ports[0]->Replies.push_back("S Ok Version 4.1\r\nPSU1 R,100,S\r\n");
  auto s = Make(0);
  ASSERT_TRUE(s->Open());
  EXPECT_EQ(s->Status(), "Connection OK");
  const QStringList lines = s->SendOnce("S\r\n");
  EXPECT_EQ(WithoutStamps(lines), QStringList({":  S Ok Version 4.1", ":  PSU1 R,100,S"}));
  EXPECT_EQ(Ports.Ports[0]->Written, std::vector<std::string>{"S\r\n"});
  // An answered command needs no pause; the clock is only stepped when an unanswered command
  // forces a reset.
  EXPECT_EQ(Clock.Slept, 0);
  EXPECT_TRUE(Log.Lines.isEmpty()) << "a test writes nothing to the operation log";
}

TEST_F(TestSession, UnansweredSerialCommandIsResentOnceAfterAResetThenTimesOut) {
  auto s = Make(0);
  ASSERT_TRUE(s->Open());
  // No reply is scripted, so every attempt goes unanswered.
  const QStringList lines = s->SendOnce("X\r\n");
  EXPECT_EQ(WithoutStamps(lines),
            QStringList({": No response - reconnecting", ": No response - reconnecting", ":  Timed out"}));
  EXPECT_EQ(Ports.Ports[0]->Written.size(), 2u) << "sent twice in all";
  // Two reopenings, each preceded by a 1000 ms pause on the fake clock, add up to 2000.
  EXPECT_EQ(Clock.Slept, 2000) << "a one-second pause before each reopening";
  // The first Open plus the two reopenings.
  EXPECT_EQ(Ports.Ports[0]->Opens, 3);
  EXPECT_TRUE(s->Engine()->IsConnected(1)) << "the link is open again for the next send";
}

TEST_F(TestSession, ReconnectThatFailsSaysSoAtTheNextSend) {
  auto s = Make(0);
  ASSERT_TRUE(s->Open());
  // Every later open fails, so the first reset loses the link.
  Ports.Ports[0]->OpenResult = false;  // the adapter was pulled during the first round
  EXPECT_EQ(s->SendOnce("S\r\n").size(), 2) << "one no-response line, then the link is gone";
  // With the link gone, the next send writes nothing and only reports it.
  EXPECT_EQ(WithoutStamps(s->SendOnce("S\r\n")), QStringList({":  Not connected"}));
  EXPECT_EQ(s->Status(), "Connection FAILED.  Check port settings.");
}

// A Heinzinger pair tested one port at a time: the other port is never opened, and the reply
// is read whatever the receive mode says.
TEST_F(TestSession, OnePortOfAPairIsTestedAlone) {
  Def.CtrlType = ctHeinzinger;
  // Both receive modes must give the same result. The fake ports are reset at the end of each pass
  // so counts start fresh.
  for (int mode : {rmWait, rmBackground}) {
    SCOPED_TRACE(mode);
    Def.RS232Mode = static_cast<int16_t>(mode);
    // If the session ever needed port 0, this failing open would show it.
    Ports.Ports[0]->OpenResult = false;  // port 1 belongs to nobody here, or is missing
    // The empty second reply leaves VOLT? unanswered. That forces a reset of port 1 and a resend,
    // which is why VOLT? appears twice below.
    Ports.Ports[1]->Replies = {"12.5\r\n", ""};
    Ports.Ports[1]->Written.clear();
    auto s = Make(1);
    ASSERT_TRUE(s->Open());
    EXPECT_EQ(s->Selector(), 2);
    EXPECT_EQ(WithoutStamps(s->SendOnce("MEAS:CURR?\r\n")), QStringList({":  12.5"}));
    // The reset of an unanswered command reopens the tested port only.
    s->SendOnce("VOLT?\r\n");
    EXPECT_EQ(Ports.Ports[0]->Opens, 0);
    EXPECT_EQ(Ports.Ports[1]->Written,
              (std::vector<std::string>{"MEAS:CURR?\r\n", "VOLT?\r\n", "VOLT?\r\n"}));
    s->Close();
    EXPECT_FALSE(Ports.Ports[1]->Open);
    *Ports.Ports[1] = TFakePort{};
  }
}

TEST_F(TestSession, PortThatDoesNotOpenLeavesNoEngine) {
  Ports.Ports[0]->OpenResult = false;
  auto s = Make(0);
  EXPECT_FALSE(s->Open());
  EXPECT_EQ(s->Status(), "Connection FAILED.  Check port settings.");
  // A failed open leaves no engine, so SendOnce returns no lines and writes nothing.
  EXPECT_FALSE(s->HasEngine());
  EXPECT_TRUE(s->SendOnce("S\r\n").isEmpty());
  EXPECT_TRUE(Ports.Ports[0]->Written.empty());
}

TEST_F(TestSession, NetworkSendWritesOneLineAndRepliesComeAsData) {
  Def.ConnectType = connEthernet;
  WriteText(Def.IP, "127.0.0.1");
  Def.IPPort = 9100;
  auto s = Make(0);
  ASSERT_TRUE(s->Open());
  // A network send returns no lines; replies come later through DataLines.
  EXPECT_TRUE(s->SendOnce("S").isEmpty());
  EXPECT_EQ(Net.Lines, std::vector<std::string>{"S"});
  // 11 bytes with a zero inside. Giving the length explicitly keeps the std::string from stopping
  // at that zero.
  const QStringList data = s->DataLines(std::string("S Ok\r\n\0tail", 11));
  ASSERT_EQ(data.size(), 3);
  EXPECT_TRUE(kStamped.match(data[0]).hasMatch());
  EXPECT_EQ(data[1], "S Ok\r\n") << "the delivery ends at its first zero byte";
  EXPECT_EQ(data[2], "");
  // The other side hangs up: said once, and sends stop.
  EXPECT_EQ(WithoutStamps(s->PeerClosed()), QStringList({":  Connection closed by the other side"}));
  // A second PeerClosed returns nothing, so the close is reported only once.
  EXPECT_TRUE(s->PeerClosed().isEmpty());
  EXPECT_EQ(WithoutStamps(s->SendOnce("S")), QStringList({":  Not connected"}));
  // After the close, the send reaches the network link no more.
  EXPECT_EQ(Net.Lines.size(), 1u);
}

TEST_F(TestSession, RefusedNetworkConnectionWarnsAndFails) {
  Def.ConnectType = connEthernet;
  WriteText(Def.IP, "127.0.0.1");
  Net.ConnectResult = false;
  // The refusal reason from the fake link is shown in a warning naming the controller type and
  // address, and the scripted responder answers it with mrOk.
  Boxes.Expect("Connection to " + FamilyDisplayName(ctQX405e) + " on 127.0.0.1 failed: Connection refused", mrOk);
  auto s = Make(0);
  EXPECT_FALSE(s->Open());
  EXPECT_EQ(s->Status(), "Connection FAILED.  Check port settings.");
}

TEST_F(TestSession, VirtualSupplyAnswersButItsReplyIsNotShown) {
  Def.ConnectType = connVirtual;
  auto s = Make(0);
  ASSERT_TRUE(s->Open());
  // The virtual supply answers, but SendOnce returns no lines for it.
  EXPECT_TRUE(s->SendOnce("S\r\n").isEmpty());
}

// A real port held by a connected controller's link: the test says the port is in use and the
// controller keeps it, so its replies still reach it.
TEST(TestSessionOnRealPort, PortHeldByAConnectedControllerIsRefusedNotTaken) {
  TPtyDevice device;
  ASSERT_FALSE(device.Path.isEmpty());
  // A serial link opened on the device path, standing as the connected controller that holds the
  // port.
  TSComm holder(nullptr, true);
  holder.SetWriteReadPause(20);
  ASSERT_TRUE(holder.Open(device.Path, 9600));

  TCtrlDef def = NewControllerDefaults();
  WriteText(def.LongDescr, "Q1");
  def.ConnectType = connSerial;
  WriteText(def.COM1, device.Path);
  TLnz2TestSession s(def, 0, nullptr);
  // The session reports the port as taken rather than opening it.
  EXPECT_FALSE(s.Open());
  EXPECT_EQ(s.Status(), "Connection FAILED.  " + device.Path + " is in use by a connected controller or another program.");

  // Plays the device on another thread: it reads what the holder writes and answers, while the
  // main thread blocks in WriteAndRead.
  std::thread answer([&] {
    device.Receive(60);
    device.Send("S Ok\r\n");
  });
  char buffer[64];
  // 6 is the length of "S Ok\r\n".
  EXPECT_EQ(holder.WriteAndRead("S\n", buffer, sizeof buffer), 6) << "the holder still gets its replies";
  answer.join();

  holder.Close();
  // The same session object opens the port once the holder has closed it.
  EXPECT_TRUE(s.Open()) << "free again once the controller let it go";
  EXPECT_EQ(s.Status(), "Connection OK");
}

}  // namespace
