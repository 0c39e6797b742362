// The device simulator driven through the program's own links: over a pseudo-terminal with the
// serial link, and over TCP with the telnet client.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "links/Lnz2_telnet.h"
#include "links/Scommmain.h"
#include "link_test_util.h"

namespace {

// One simulator process; Endpoint is what it printed first (pty path or TCP port).
class TSimProcess {
 public:
  // Lines: how many endpoints the simulator prints (two for a Heinzinger pair).
  explicit TSimProcess(const QStringList& Args, int Lines = 1) {
    // Starts the simulator from the build-time PSU_SIM_PATH. If it does not start within five
    // seconds, the constructor returns with Endpoint left empty, and each test's first assertion
    // on Endpoint catches that.
    proc_.start(QStringLiteral(PSU_SIM_PATH), Args);
    if (!proc_.waitForStarted(5000)) return;
    // Reads one endpoint line per expected line, the first into Endpoint and the second into
    // Endpoint2. waitForReadyRead returning false (timeout or exit) ends the wait, and readLine
    // then yields whatever is buffered, possibly nothing.
    for (int k = 0; k < Lines; ++k) {
      while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {
      }
      (k == 0 ? Endpoint : Endpoint2) = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }
  }
  // Asks the process to end first and only kills it if it is still running after three seconds.
  ~TSimProcess() {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) proc_.kill();
  }
  // Writes a run-time switch to the simulator's standard input rather than over the device line,
  // and waits up to a second for it to reach the pipe. The simulator may still act on it later,
  // which is why tests then wait for its "control" log entry or pump for a while.
  void Control(const QByteArray& Line) { proc_.write(Line + "\n"); proc_.waitForBytesWritten(1000); }
  // readAllStandardError drains what has arrived, so each call appends to log_. A later contains()
  // therefore still finds entries read by an earlier call.
  QString Log() {
    log_ += QString::fromLocal8Bit(proc_.readAllStandardError());
    return log_;
  }
  bool Running() const { return proc_.state() == QProcess::Running; }
  // Checks the state first because waitForFinished returns false for a process that has already
  // ended.
  bool WaitForExit(int Ms) { return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(Ms); }

  QString Endpoint;
  QString Endpoint2;

 private:
  QProcess proc_;
  QString log_;
};

// An empty Letter and Register -1 mark a channel that Channel() found no field for.
struct TChannelState {
  QString Letter;
  int Register = -1;
  QString Changing;
};

// Reads one channel's field out of a status line ("PSU1 R,32768,C,").
TChannelState Channel(const std::string& Status, int N) {
  // Example: for "... PSU1 R,32768,C, PSU2 L,0,N," and N = 2 the second match gives Letter "L",
  // Register 0 and Changing "N". The expression is static, so it is compiled once.
  static const QRegularExpression field(QStringLiteral("PSU(\\d) ([A-Z]),(\\d+),([A-Z]),"));
  auto it = field.globalMatch(QString::fromLatin1(Status.c_str()));
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.captured(1).toInt() == N) return {m.captured(2), m.captured(3).toInt(), m.captured(4)};
  }
  return {};
}

// Returns exactly the n bytes WriteAndRead reported, so an empty string means no reply came before
// the line stayed quiet for the link's pause.
std::string Exchange(TSComm& Link, const std::string& Command) {
  char buf[256];
  const int n = Link.WriteAndRead(Command, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

TEST(PsuSim, OverAPseudoTerminalRampsUnderRemoteControlAndSettles) {
  TSimProcess sim({"--pty", "--rate", "20000"});
  ASSERT_TRUE(sim.Endpoint.startsWith("/dev/")) << sim.Endpoint.toStdString();
  // The second argument true is the wait mode: no receive thread runs, and WriteAndRead collects
  // each reply itself.
  TSComm link(nullptr, true);
  ASSERT_TRUE(link.Open(sim.Endpoint, 9600));
  // Each reply is read until the line has been quiet for 20 ms.
  link.SetWriteReadPause(20);

  EXPECT_EQ(Exchange(link, "S\n"),
            "S Ok Version 2.1 Build 0123 PSU1 L,0,N, PSU2 L,0,N, Slow 5, Fast 50, Switch 1,\r\n");
  EXPECT_EQ(Exchange(link, "PWR 3276,3276,16000\n"), "OK\r\n");
  EXPECT_EQ(Exchange(link, "C1R\r\n"), "OK\r\n");
  EXPECT_EQ(Exchange(link, "G1,30000\n"), "OK\r\n");
  EXPECT_EQ(Exchange(link, "G2,1000\n"), "OK\r\n");  // channel 2 is under local control
  EXPECT_EQ(Exchange(link, "X9\n"), "ERR\r\n");

  // Read right after G1, the ramp has begun but not finished: the register lies strictly between 0
  // and 30000 and Changing is "C".
  const TChannelState ramping = Channel(Exchange(link, "S\n"), 1);
  EXPECT_EQ(ramping.Letter, "R");
  EXPECT_GT(ramping.Register, 0);
  EXPECT_LT(ramping.Register, 30000);
  EXPECT_EQ(ramping.Changing, "C");

  std::string status;
  // Each poll sends a fresh S. status keeps the last reply, so the checks below see the settled
  // state.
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

  // Lines starting with '!' switch the simulator over the device line itself.
  EXPECT_EQ(Exchange(link, "!off 1\n"), "");  // control lines get no answer
  const TChannelState off = Channel(Exchange(link, "S\n"), 1);
  EXPECT_EQ(off.Letter, "O");
  EXPECT_EQ(off.Register, 65535);

  // The simulator logs each received command on standard error after a timestamp with six
  // decimals. It is polled because stderr may lag behind the replies.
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

  // After "cut 10", a reply is the first ten bytes of the clean status.
  EXPECT_EQ(Exchange(link, "!cut 10\n"), "");
  EXPECT_EQ(Exchange(link, "S\n"), status.substr(0, 10));

  // "ok" ends the cut before "garbage" begins, as the full-length check below shows. PumpFor gives
  // the simulator time to read both lines from its stdin.
  sim.Control("ok");
  sim.Control("garbage");
  PumpFor(100);
  const std::string noise = Exchange(link, "S\n");
  // Garbage keeps the reply's length and its CR LF ending but not its text.
  EXPECT_EQ(noise.size(), status.size());
  EXPECT_EQ(noise.find("S Ok"), std::string::npos);
  EXPECT_EQ(noise.substr(noise.size() - 2), "\r\n");

  EXPECT_EQ(Exchange(link, "!silent\n"), "");
  EXPECT_EQ(Exchange(link, "S\n"), "");
  EXPECT_EQ(Exchange(link, "!ok\n"), "");
  // A 400 ms delay outlasts the 20 ms quiet time, so the following S gets an empty exchange.
  EXPECT_EQ(Exchange(link, "!delay 400\n"), "");
  EXPECT_EQ(Exchange(link, "S\n"), "");  // quiet for longer than the link waits
  // By now the delayed status has arrived unread. The next exchange must return only its own
  // reply, not the late one in front of it.
  PumpFor(400);
  // The late reply is left behind by the next exchange, which waits long enough for its own.
  link.SetWriteReadPause(600);
  EXPECT_EQ(Exchange(link, "S\n"), status);
}

// Background mode: the link has a receiver and its second argument is false, so a receive thread
// reports each byte and line.
TEST(PsuSim, BackgroundReceptionAndAClosedPseudoTerminal) {
  TSimProcess sim({"--pty"});
  ASSERT_FALSE(sim.Endpoint.isEmpty());
  TRecordingReceiver rx;
  std::string line;
  TSComm link(&rx, false);
  rx.Hook = [&](const TRecordingReceiver::TEvent& e) {
    // Takes the line out of the link's buffer as soon as its end is reported, as the owner would.
    if (e.Kind == 'L') line = link.TakeReceived();
  };
  ASSERT_TRUE(link.Open(sim.Endpoint, 9600));
  ASSERT_TRUE(link.Write("S\n"));
  ASSERT_TRUE(PumpUntil([&] { return rx.Count('L') == 1; }));
  EXPECT_EQ(line.substr(0, 5), "S Ok ");
  // Every byte of the line was reported as 'C' before the 'L', so the counts match.
  EXPECT_EQ(rx.Count('C'), static_cast<int>(line.size()));

  // "drop" makes the simulator close its pseudo-terminal and exit. The link must report the loss
  // once and stop its thread.
  sim.Control("drop");
  ASSERT_TRUE(PumpUntil([&] { return rx.Count('X') == 1; }));
  EXPECT_TRUE(sim.WaitForExit(3000));
  EXPECT_TRUE(PumpUntil([&] { return !link.Receiving(); }));
}

TEST(PsuSim, OverTcpThroughTheTelnetClient) {
  TSimProcess sim({"--tcp", "0", "--rate", "10000"});
  bool ok = false;
  // With port 0 the simulator picks a free port and prints its number as the endpoint.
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
  // A round is done when the newest complete "S Ok" line shows channel 2 settled at 5000.
  // Otherwise the buffer is cleared, another S is sent and the loop pumps for 40 ms. sawRamp
  // records whether any reply caught the ramp still changing.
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

  // The simulator closes the TCP connection, and OnDisconnected must fire exactly once.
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
  // Clears the buffer, sends, and waits up to three seconds for the tag and a final newline. On
  // timeout it returns whatever came, so EXPECT_EQ shows the partial reply.
  auto ask = [&](const std::string& Command, const std::string& Until) {
    received.clear();
    client.WriteLn(Command);
    PumpUntil([&] { return received.find(Until) != std::string::npos && received.back() == '\n'; }, 3000);
    return received;
  };

  EXPECT_EQ(ask("PRT=2\r", "PRT"), "PRT=2\r\n") << "the selection is echoed";
  EXPECT_EQ(ask("DCP/\r", "DCP"), "DCP/1\r\n");
  EXPECT_EQ(ask("REM/\r", "REM"), "REM/0\r\n");
  // REM/0 above means local control, so the set current is ignored and reads back as zero. After
  // REM=1 the same command takes effect.
  EXPECT_EQ(ask("PRT=2\nCUR=4.00000", "CUR"), "PRT=2\r\nCUR/+000.000\r\n") << "local: the front panel rules";
  EXPECT_EQ(ask("PRT=2\nREM=1", "REM"), "PRT=2\r\nREM/1\r\n");
  EXPECT_EQ(ask("PRT=2\nCUR=4.00000", "CUR"), "PRT=2\r\nCUR/+004.000\r\n");
  EXPECT_EQ(ask("PRT=1DCP/\r", "DCP"), "PRT=1\r\nDCP/1\r\n") << "a selection glued to the query";
  std::string chn;
  // At rate 20 the measured current reaches 4.000 only after some polls.
  ASSERT_TRUE(PumpUntil([&] {
    chn = ask("PRT=2\r\nCHN/\r", "CHN");
    return chn.find("CHN/+004.000") != std::string::npos;
  })) << chn;
  // Sent on stdin; the log entry shows it was applied before the status query.
  sim.Control("fault 31");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control fault 31"); }));
  EXPECT_EQ(ask("STA/\r", "STA"), "STA/1F\r\n");
  EXPECT_TRUE(sim.Log().contains(" rx CUR=4.00000\n"));
}

// Both lines of a Heinzinger pair opened as the wait mode uses them.
void OpenPair(TSimProcess& Sim, TSComm& One, TSComm& Two, int Baud = 115200) {
  // Uses ASSERT in a void function. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so that a
  // failure here also stops the test.
  ASSERT_TRUE(Sim.Endpoint.startsWith("/dev/") && Sim.Endpoint2.startsWith("/dev/")) << Sim.Log().toStdString();
  ASSERT_TRUE(One.Open(Sim.Endpoint, Baud));
  ASSERT_TRUE(Two.Open(Sim.Endpoint2, Baud));
  One.SetWriteReadPause(20);
  Two.SetWriteReadPause(20);
}

TEST(PsuSim, HeinzingerPairAnswersEachSupplyOnItsOwnPseudoTerminal) {
  // Two endpoints are expected, one per supply, and --remote lets settings take effect without a
  // REM step.
  TSimProcess sim({"--pty", "--family", "heinzinger", "--remote", "--rate", "40"}, 2);
  TSComm one(nullptr, true), two(nullptr, true);
  ASSERT_NO_FATAL_FAILURE(OpenPair(sim, one, two, 9600));
  ASSERT_NE(sim.Endpoint, sim.Endpoint2);

  EXPECT_EQ(Exchange(one, "OUTP ON\n"), "") << "settings get no answer";
  EXPECT_EQ(Exchange(one, "VOLT 7.500\n"), "");
  EXPECT_EQ(Exchange(two, "CURR 2.50000\n"), "");
  EXPECT_EQ(Exchange(two, "CURR?\n"), "2.50000\r\n");
  EXPECT_EQ(Exchange(one, "CURR?\n"), "0.00000\r\n") << "each supply has its own set value";
  std::string measured;
  ASSERT_TRUE(PumpUntil([&] {
    // Polls until the measured current has ramped to the 2.5 set on line two.
    measured = Exchange(two, "MEAS:CURR?\n");
    return measured == "2.500000E+00\r\n";
  })) << measured;

  sim.Control("local 2");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control local 2"); }));
  EXPECT_EQ(Exchange(two, "CURR 9\n"), "");
  EXPECT_EQ(Exchange(two, "CURR?\n"), "2.50000\r\n") << "the front panel switch rules under local control";
  sim.Control("garbage");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control garbage"); }));
  // Garbage replaces line one's reply with nine other bytes, the length of "0.00000\r\n".
  const std::string noise = Exchange(one, "CURR?\n");
  EXPECT_EQ(noise.size(), 9u);
  EXPECT_NE(noise, "0.00000\r\n");
  EXPECT_TRUE(sim.Log().contains(" rx VOLT 7.500\n"));
  // The log tags what line two received as "rx2" and line one's as "rx".
  EXPECT_TRUE(sim.Log().contains(" rx2 CURR 2.50000\n"));

  sim.Control("drop");  // both lines vanish
  EXPECT_TRUE(sim.WaitForExit(3000));
}

// Every fault switch, for every family, as the bytes on the line show it.
enum class TSwitch { Silent, Cut, Garbage, Delay, Split, Flood, Telnet, DropAfter, Next };

// Name points into the static names vector of AllSwitches, so it stays valid for the whole run.
struct TSwitchCase {
  const char* Family;
  const char* Query;  // a query the device answers the same way every time
  TSwitch Switch;
  const char* Name;
};
// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const TSwitchCase& c, std::ostream* os) { *os << c.Name; }

class PsuSimSwitches : public ::testing::TestWithParam<TSwitchCase> {};

TEST_P(PsuSimSwitches, EachFaultActsOnTheRepliesOfEveryFamily) {
  const TSwitchCase& c = GetParam();
  // A heinzinger simulator prints two endpoints, and only the first line is exercised.
  const bool pair = std::string(c.Family) == "heinzinger";
  QStringList args{"--pty", "--family", c.Family};
  // Set at start-up with count 2: the clean query below is the first command, so the next one ends
  // the line.
  if (c.Switch == TSwitch::DropAfter) args << "--drop-after" << "2";
  TSimProcess sim(args, pair ? 2 : 1);
  ASSERT_TRUE(sim.Endpoint.startsWith("/dev/")) << sim.Log().toStdString();
  TSComm link(nullptr, true);
  ASSERT_TRUE(link.Open(sim.Endpoint, 115200));
  link.SetWriteReadPause(20);
  const std::string query = std::string(c.Query) + "\n";
  // The reference reply. Requiring more than six bytes keeps cut 3 and split 4 true prefixes, not
  // whole replies.
  const std::string clean = Exchange(link, query);
  ASSERT_GT(clean.size(), 6u);
  ASSERT_EQ(clean.substr(clean.size() - 2), "\r\n");
  // Waits for the simulator to log the control line, so the switch is active before the next
  // query.
  auto control = [&](const QByteArray& Line) {
    sim.Control(Line);
    ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control " + QString::fromLatin1(Line) + "\n"); }))
        << sim.Log().toStdString();
  };

  switch (c.Switch) {
    case TSwitch::Silent:
      control("silent");
      EXPECT_EQ(Exchange(link, query), "");
      // A silenced query is still logged, as rx-ignored.
      EXPECT_TRUE(PumpUntil([&] { return sim.Log().contains(QStringLiteral(" rx-ignored ") + c.Query); }));
      break;
    case TSwitch::Cut:
      control("cut 3");
      EXPECT_EQ(Exchange(link, query), clean.substr(0, 3));
      break;
    case TSwitch::Garbage: {
      control("garbage");
      const std::string noise = Exchange(link, query);
      EXPECT_EQ(noise.size(), clean.size());
      EXPECT_NE(noise, clean);
      EXPECT_EQ(noise.substr(noise.size() - 2), "\r\n");
      break;
    }
    case TSwitch::Delay:
      control("delay 300");
      EXPECT_EQ(Exchange(link, query), "") << "later than the line stays quiet for";
      PumpFor(300);  // the late reply arrives, and the next exchange leaves it behind
      link.SetWriteReadPause(450);
      EXPECT_EQ(Exchange(link, query), clean);
      break;
    case TSwitch::Split:
      control("split 4");
      // Only the first four bytes come before the 20 ms quiet time ends the exchange.
      EXPECT_EQ(Exchange(link, query), clean.substr(0, 4)) << "the rest comes 200 ms later";
      // The tail of the split reply arrives here unread. The longer pause then lets the next
      // exchange collect both pieces of its own reply, while the stale tail is left behind.
      PumpFor(300);
      link.SetWriteReadPause(300);
      EXPECT_EQ(Exchange(link, query), clean) << "both pieces, for an exchange that waits";
      break;
    case TSwitch::Flood: {
      // Exchange's 256-byte buffer could not hold 2100 filler bytes plus the reply, hence the
      // 4096-byte buffer. The longer pause covers the time the flood takes to arrive.
      control("flood 2100");
      std::vector<char> buf(4096);
      link.SetWriteReadPause(100);
      const int n = link.WriteAndRead(query, buf.data(), static_cast<int>(buf.size()));
      EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(n)), std::string(2100, 'x') + clean);
      EXPECT_EQ(Exchange(link, query), clean) << "once";
      break;
    }
    case TSwitch::Telnet: {
      control("telnet");
      // Compared byte for byte with what arrives ahead of the first reply after the switch.
      const std::string negotiation = "\xFF\xFD\x18\xFF\xFB\x03\xFF\xFB\x01\xFF\xFD\x1F\xFF\xFA\x18\x01\xFF\xF0";
      EXPECT_EQ(Exchange(link, query), negotiation + clean);
      // The peer's answer is taken out of the command stream and logged.
      EXPECT_EQ(Exchange(link, "\xFF\xFB\x18" + query), clean);
      EXPECT_TRUE(PumpUntil([&] { return sim.Log().contains(" telnet WILL 24\n"); })) << sim.Log().toStdString();
      break;
    }
    case TSwitch::DropAfter:
      EXPECT_EQ(Exchange(link, query), "") << "the second command ends the line";
      EXPECT_TRUE(sim.WaitForExit(3000));
      break;
    case TSwitch::Next:
      // The cut is armed for a command starting with the query's first three characters, e.g.
      // "next S cut 2" for qx405e and "next DCP cut 2" for bruker.
      control(QByteArray("next ") + QByteArray(c.Query).left(3) + " cut 2");
      EXPECT_EQ(Exchange(link, query), clean.substr(0, 2)) << "set off by the command it waited for";
      break;
  }
}

// 3 families times 9 switches give 27 cases, named e.g. "qx405eSilent" or "heinzingerNext".
std::vector<TSwitchCase> AllSwitches() {
  struct TFamilyQuery {
    const char* Family;
    const char* Query;
  };
  const TFamilyQuery families[] = {{"qx405e", "S"}, {"bruker", "DCP/"}, {"heinzinger", "CURR?"}};
  const std::pair<TSwitch, const char*> switches[] = {
      {TSwitch::Silent, "Silent"}, {TSwitch::Cut, "Cut"},     {TSwitch::Garbage, "Garbage"},
      {TSwitch::Delay, "Delay"},   {TSwitch::Split, "Split"}, {TSwitch::Flood, "Flood"},
      {TSwitch::Telnet, "Telnet"}, {TSwitch::DropAfter, "DropAfter"}, {TSwitch::Next, "Next"}};
  // names is static so the c_str pointers outlive the call. The reserve keeps push_back from
  // reallocating and moving strings whose pointers are already stored.
  static std::vector<std::string> names;
  std::vector<TSwitchCase> cases;
  names.reserve(std::size(families) * std::size(switches));
  for (const TFamilyQuery& f : families)
    for (const auto& [sw, name] : switches) {
      names.push_back(std::string(f.Family) + name);
      cases.push_back({f.Family, f.Query, sw, names.back().c_str()});
    }
  return cases;
}

// The test name comes from Name, e.g. "brukerDelay".
INSTANTIATE_TEST_SUITE_P(Families, PsuSimSwitches, ::testing::ValuesIn(AllSwitches()),
                         [](const ::testing::TestParamInfo<TSwitchCase>& i) { return std::string(i.param.Name); });

// The faults of a Heinzinger pair can be meant for one of its lines alone.
TEST(PsuSim, HeinzingerFaultsForOneLineLeaveTheOtherAlone) {
  TSimProcess sim({"--pty", "--family", "heinzinger"}, 2);
  TSComm one(nullptr, true), two(nullptr, true);
  ASSERT_NO_FATAL_FAILURE(OpenPair(sim, one, two));
  // "only 2" aims the following switches at line two, so only that line goes silent.
  sim.Control("only 2");
  sim.Control("silent");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control silent\n"); }));
  EXPECT_EQ(Exchange(one, "CURR?\n"), "0.00000\r\n");
  EXPECT_EQ(Exchange(two, "CURR?\n"), "");
  // The log tells which line a reply went out on, and that the silent line sent none.
  EXPECT_TRUE(PumpUntil([&] { return sim.Log().contains(" tx 0.00000\\x0D\\x0A\n"); })) << sim.Log().toStdString();
  EXPECT_FALSE(sim.Log().contains(" tx2 ")) << sim.Log().toStdString();
  // A reply held back on one line does not hold back the other supply's.
  sim.Control("ok");
  sim.Control("only 1");
  sim.Control("delay 400");
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control delay 400\n"); }));
  ASSERT_TRUE(one.Write("CURR?\n"));
  // Line two answers within its 20 ms pause while line one's reply is still held back.
  EXPECT_EQ(Exchange(two, "CURR?\n"), "0.00000\r\n");
  // The late reply now waits unread on line one. The exchange below must return only its fresh
  // answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));  // line 1's late reply has come by now
  sim.Control("ok");
  sim.Control("only 2");
  // With "only 2", drop closes just the second pseudo-terminal, and the process keeps serving line
  // one.
  sim.Control("drop");  // line 2 alone vanishes
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("drop pseudo-terminal 2 closed"); }));
  EXPECT_TRUE(sim.Running());
  EXPECT_EQ(Exchange(one, "CURR?\n"), "0.00000\r\n");
}

// A reply the line cannot take (nobody reads the port, its buffers are full) is given up after
// two seconds and logged so; meanwhile and after it the other supply of the pair is served.
TEST(PsuSim, AReplyALineCannotTakeIsGivenUpNotWaitedForForEver) {
  TSimProcess sim({"--pty", "--family", "heinzinger"}, 2);
  TSComm one(nullptr, true), two(nullptr, true);
  ASSERT_NO_FATAL_FAILURE(OpenPair(sim, one, two));
  sim.Control("only 1");
  // Aimed at line one, which is never read, so the simulator's writes there cannot complete.
  sim.Control("flood 400000");  // far more than a pseudo-terminal buffers
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains("control flood 400000\n"); }));
  ASSERT_TRUE(one.Write("CURR?\n"));  // and line 1 is never read
  // The simulator gives up after about two seconds, as the tx-waited entry records, and logs
  // tx-failed. Line two must still answer afterwards.
  ASSERT_TRUE(PumpUntil([&] { return sim.Log().contains(" tx-failed x"); }, 10000)) << sim.Log().toStdString();
  EXPECT_TRUE(sim.Log().contains(QRegularExpression(" tx-waited 2\\.\\d+\n"))) << sim.Log().toStdString();
  EXPECT_EQ(Exchange(two, "CURR?\n"), "0.00000\r\n");
}

}  // namespace
