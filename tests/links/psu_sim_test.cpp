// The device simulator driven through the program's own links: over a pseudo-terminal with the
// serial link, and over TCP with the telnet client.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "links/Lnz2_telnet.h"
#include "links/Scommmain.h"
#include "link_test_util.h"

namespace {

// One simulator process; Endpoint is what it printed first (pty path or TCP port).
class TSimProcess {
 public:
  // Lines: how many endpoints the simulator prints (two for a Heinzinger pair).
  explicit TSimProcess(const QStringList& Args, int Lines = 1) {
    proc_.start(QStringLiteral(PSU_SIM_PATH), Args);
    if (!proc_.waitForStarted(5000)) return;
    for (int k = 0; k < Lines; ++k) {
      while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {
      }
      (k == 0 ? Endpoint : Endpoint2) = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }
  }
  ~TSimProcess() {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) proc_.kill();
  }
  void Control(const QByteArray& Line) { proc_.write(Line + "\n"); proc_.waitForBytesWritten(1000); }
  QString Log() {
    log_ += QString::fromLocal8Bit(proc_.readAllStandardError());
    return log_;
  }
  bool Running() const { return proc_.state() == QProcess::Running; }
  bool WaitForExit(int Ms) { return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(Ms); }

  QString Endpoint;
  QString Endpoint2;

 private:
  QProcess proc_;
  QString log_;
};

struct TChannelState {
  QString Letter;
  int Register = -1;
  QString Changing;
};

// Reads one channel's field out of a status line ("PSU1 R,32768,C,").
TChannelState Channel(const std::string& Status, int N) {
  static const QRegularExpression field(QStringLiteral("PSU(\\d) ([A-Z]),(\\d+),([A-Z]),"));
  auto it = field.globalMatch(QString::fromLatin1(Status.c_str()));
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.captured(1).toInt() == N) return {m.captured(2), m.captured(3).toInt(), m.captured(4)};
  }
  return {};
}

std::string Exchange(TSComm& Link, const std::string& Command) {
  char buf[256];
  const int n = Link.WriteAndRead(Command, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

TEST(PsuSim, OverAPseudoTerminalRampsUnderRemoteControlAndSettles) {
  TSimProcess sim({"--pty", "--rate", "20000"});
  ASSERT_TRUE(sim.Endpoint.startsWith("/dev/")) << sim.Endpoint.toStdString();
  TSComm link(nullptr, true);
  ASSERT_TRUE(link.Open(sim.Endpoint, 9600));
  link.SetWriteReadPause(20);

  EXPECT_EQ(Exchange(link, "S\n"),
            "S Ok Version 2.1 Build 0123 PSU1 L,0,N, PSU2 L,0,N, Slow 5, Fast 50, Switch 1,\r\n");
  EXPECT_EQ(Exchange(link, "PWR 3276,3276,16000\n"), "OK\r\n");
  EXPECT_EQ(Exchange(link, "C1R\r\n"), "OK\r\n");
  EXPECT_EQ(Exchange(link, "G1,30000\n"), "OK\r\n");
  EXPECT_EQ(Exchange(link, "G2,1000\n"), "OK\r\n");  // channel 2 is under local control
  EXPECT_EQ(Exchange(link, "X9\n"), "ERR\r\n");

  const TChannelState ramping = Channel(Exchange(link, "S\n"), 1);
  EXPECT_EQ(ramping.Letter, "R");
  EXPECT_GT(ramping.Register, 0);
  EXPECT_LT(ramping.Register, 30000);
  EXPECT_EQ(ramping.Changing, "C");

  std::string status;
  ASSERT_TRUE(PumpUntil([&] {
    status = Exchange(link, "S\n");
    return Channel(status, 1).Register == 30000;
  }));
  EXPECT_EQ(Channel(status, 1).Changing, "N");
  const TChannelState local = Channel(status, 2);
  EXPECT_EQ(local.Letter, "L");
  EXPECT_EQ(local.Register, 0);

  // The target set under local control is reached once the channel is remote.
  EXPECT_EQ(Exchange(link, "C2R\n"), "OK\r\n");
  ASSERT_TRUE(PumpUntil([&] { return Channel(Exchange(link, "S\n"), 2).Register == 1000; }));

  EXPECT_EQ(Exchange(link, "!off 1\n"), "");  // control lines get no answer
  const TChannelState off = Channel(Exchange(link, "S\n"), 1);
  EXPECT_EQ(off.Letter, "O");
  EXPECT_EQ(off.Register, 65535);

  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains(QRegularExpression("\\d+\\.\\d{6} rx G1,30000\n")); }));
}

TEST(PsuSim, FaultsSwitchedAtRunTime) {
  TSimProcess sim({"--pty"});
  ASSERT_FALSE(sim.Endpoint.isEmpty());
  TSComm link(nullptr, true);
  ASSERT_TRUE(link.Open(sim.Endpoint, 115200));
  link.SetWriteReadPause(20);
  const std::string status = Exchange(link, "S\n");
  ASSERT_EQ(status.substr(0, 4), "S Ok");

  EXPECT_EQ(Exchange(link, "!cut 10\n"), "");
  EXPECT_EQ(Exchange(link, "S\n"), status.substr(0, 10));

  sim.Control("ok");
  sim.Control("garbage");
  PumpFor(100);
  const std::string noise = Exchange(link, "S\n");
  EXPECT_EQ(noise.size(), status.size());
  EXPECT_EQ(noise.find("S Ok"), std::string::npos);
  EXPECT_EQ(noise.substr(noise.size() - 2), "\r\n");

  EXPECT_EQ(Exchange(link, "!silent\n"), "");
  EXPECT_EQ(Exchange(link, "S\n"), "");
  EXPECT_EQ(Exchange(link, "!ok\n"), "");
  EXPECT_EQ(Exchange(link, "!delay 400\n"), "");
  EXPECT_EQ(Exchange(link, "S\n"), "");  // quiet for longer than the link waits
  PumpFor(400);
  EXPECT_EQ(Exchange(link, "!ok\n"), status);  // the late reply is still in the port
}

TEST(PsuSim, BackgroundReceptionAndAClosedPseudoTerminal) {
  TSimProcess sim({"--pty"});
  ASSERT_FALSE(sim.Endpoint.isEmpty());
  TRecordingReceiver rx;
  std::string line;
  TSComm link(&rx, false);
  rx.Hook = [&](const TRecordingReceiver::TEvent& e) {
    if (e.Kind == 'L') line = link.TakeReceived();
  };
  ASSERT_TRUE(link.Open(sim.Endpoint, 9600));
  ASSERT_TRUE(link.Write("S\n"));
  ASSERT_TRUE(PumpUntil([&] { return rx.Count('L') == 1; }));
  EXPECT_EQ(line.substr(0, 5), "S Ok ");
  EXPECT_EQ(rx.Count('C'), static_cast<int>(line.size()));

  sim.Control("drop");
  ASSERT_TRUE(PumpUntil([&] { return rx.Count('X') == 1; }));
  EXPECT_TRUE(sim.WaitForExit(3000));
  EXPECT_TRUE(PumpUntil([&] { return !link.Receiving(); }));
}

TEST(PsuSim, OverTcpThroughTheTelnetClient) {
  TSimProcess sim({"--tcp", "0", "--rate", "10000"});
  bool ok = false;
  const int port = sim.Endpoint.toInt(&ok);
  ASSERT_TRUE(ok && port > 0) << sim.Endpoint.toStdString();

  TLnz2Telnet client;
  std::string received;
  int disconnects = 0;
  client.OnDataAvailable = [&](const std::string& d) { received += d; };
  client.OnDisconnected = [&] { ++disconnects; };
  client.SetHost("127.0.0.1");
  client.SetPort(static_cast<uint16_t>(port));
  QString error;
  ASSERT_TRUE(client.Connect(error)) << error.toStdString();

  EXPECT_TRUE(client.WriteLn("C2R"));
  EXPECT_TRUE(client.WriteLn("G2,5000"));
  bool sawRamp = false;
  TChannelState last;
  ASSERT_TRUE(PumpUntil([&] {
    const size_t at = received.rfind("S Ok");
    if (at != std::string::npos && received.find("\r\n", at) != std::string::npos) {
      last = Channel(received.substr(at), 2);
      sawRamp = sawRamp || last.Changing == "C";
      if (last.Register == 5000 && last.Changing == "N") return true;
    }
    received.clear();
    client.WriteLn("S\n");  // as the engine sends it: S, LF, CR, LF
    PumpFor(40);
    return false;
  })) << received << sim.Log().toStdString();
  EXPECT_TRUE(sawRamp);
  EXPECT_EQ(last.Letter, "R");

  client.WriteLn("!drop");
  ASSERT_TRUE(PumpUntil([&] { return disconnects == 1; }));
  EXPECT_FALSE(client.Connected());
  // The simulator keeps listening: the program can connect again.
  ASSERT_TRUE(client.Connect(error)) << error.toStdString();
  EXPECT_TRUE(sim.Log().contains(" rx G2,5000\n"));
}

TEST(PsuSim, BrukerOverTcpAnswersWithTagLinesAndRamps) {
  TSimProcess sim({"--tcp", "0", "--family", "bruker", "--rate", "20"});
  bool ok = false;
  const int port = sim.Endpoint.toInt(&ok);
  ASSERT_TRUE(ok && port > 0) << sim.Endpoint.toStdString();
  TLnz2Telnet client;
  std::string received;
  client.OnDataAvailable = [&](const std::string& d) { received += d; };
  client.SetHost("127.0.0.1");
  client.SetPort(static_cast<uint16_t>(port));
  QString error;
  ASSERT_TRUE(client.Connect(error)) << error.toStdString();
  auto ask = [&](const std::string& Command, const std::string& Until) {
    received.clear();
    client.WriteLn(Command);
    PumpUntil([&] { return received.find(Until) != std::string::npos && received.back() == '\n'; }, 3000);
    return received;
  };

  EXPECT_EQ(ask("PRT=2\r", "PRT"), "PRT=2\r\n") << "the selection is echoed";
  EXPECT_EQ(ask("DCP/\r", "DCP"), "DCP/1\r\n");
  EXPECT_EQ(ask("REM/\r", "REM"), "REM/0\r\n");
  EXPECT_EQ(ask("PRT=2\nCUR=4.00000", "CUR"), "PRT=2\r\nCUR/+000.000\r\n") << "local: the front panel rules";
  EXPECT_EQ(ask("PRT=2\nREM=1", "REM"), "PRT=2\r\nREM/1\r\n");
  EXPECT_EQ(ask("PRT=2\nCUR=4.00000", "CUR"), "PRT=2\r\nCUR/+004.000\r\n");
  EXPECT_EQ(ask("PRT=1DCP/\r", "DCP"), "PRT=1\r\nDCP/1\r\n") << "a selection glued to the query";
  std::string chn;
  ASSERT_TRUE(PumpUntil([&] {
    chn = ask("PRT=2\r\nCHN/\r", "CHN");
    return chn.find("CHN/+004.000") != std::string::npos;
  })) << chn;
  sim.Control("fault 31");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control fault 31"); }));
  EXPECT_EQ(ask("STA/\r", "STA"), "STA/1F\r\n");
  EXPECT_TRUE(sim.Log().contains(" rx CUR=4.00000\n"));
}

TEST(PsuSim, HeinzingerPairAnswersEachSupplyOnItsOwnPseudoTerminal) {
  TSimProcess sim({"--pty", "--family", "heinzinger", "--remote", "--rate", "40"}, 2);
  ASSERT_TRUE(sim.Endpoint.startsWith("/dev/") && sim.Endpoint2.startsWith("/dev/")) << sim.Log().toStdString();
  ASSERT_NE(sim.Endpoint, sim.Endpoint2);
  TSComm one(nullptr, true), two(nullptr, true);
  ASSERT_TRUE(one.Open(sim.Endpoint, 9600));
  ASSERT_TRUE(two.Open(sim.Endpoint2, 9600));
  one.SetWriteReadPause(20);
  two.SetWriteReadPause(20);

  EXPECT_EQ(Exchange(one, "OUTP ON\n"), "") << "settings get no answer";
  EXPECT_EQ(Exchange(one, "VOLT 7.500\n"), "");
  EXPECT_EQ(Exchange(two, "CURR 2.50000\n"), "");
  EXPECT_EQ(Exchange(two, "CURR?\n"), "2.50000\r\n");
  EXPECT_EQ(Exchange(one, "CURR?\n"), "0.00000\r\n") << "each supply has its own set value";
  std::string measured;
  ASSERT_TRUE(PumpUntil([&] {
    measured = Exchange(two, "MEAS:CURR?\n");
    return measured == "2.500000E+00\r\n";
  })) << measured;

  sim.Control("local 2");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control local 2"); }));
  EXPECT_EQ(Exchange(two, "CURR 9\n"), "");
  EXPECT_EQ(Exchange(two, "CURR?\n"), "2.50000\r\n") << "the front panel switch rules under local control";
  sim.Control("garbage");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control garbage"); }));
  const std::string noise = Exchange(one, "CURR?\n");
  EXPECT_EQ(noise.size(), 9u);
  EXPECT_NE(noise, "0.00000\r\n");
  EXPECT_TRUE(sim.Log().contains(" rx VOLT 7.500\n"));
  EXPECT_TRUE(sim.Log().contains(" rx2 CURR 2.50000\n"));

  sim.Control("drop");  // both lines vanish
  EXPECT_TRUE(sim.WaitForExit(3000));
}

}  // namespace
