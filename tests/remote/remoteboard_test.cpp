// The board shared by the remote-access server and the user-interface thread: the state a
// client sees, which writes go ahead, and the hand-over of writes between the two threads.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "remote/Lnz2_remoteboard.h"
#include "remote/Lnz2_remotemodule.h"
#include "remote/Lnz2_remoteoptions.h"
#include "support/Vqs_inifile.h"

using namespace std::chrono_literals;

namespace {

// A connected controller under "Computer" control with both outputs on and writes allowed.
TRemoteSnapshot Ready() {
  TRemoteSnapshot s;
  s.Present = true;
  s.Name = "Q1 doublet";
  s.Connected = true;
  s.Output[0] = s.Output[1] = true;
  // Mode 1 is Computer control; the cases use 0 for Manual, 2 for Locked and -1 for a controller
  // that is not connected.
  s.Mode = 1;
  s.WritesAllowed = true;
  s.IMin = 0;
  // IMax is the bound that the "upper limit itself" case meets exactly and that the OutOfRange
  // message below quotes as 99.998 A; IMin 0 is why -0.5 is refused.
  s.IMax = 99.998;
  return s;
}

// Supply is counted from zero: 0 is PSU1, 1 is PSU2, and 2 is refused as NoSuchSupply.
TRemoteRequest Demand(int Supply, double Amps) {
  TRemoteRequest r;
  r.Action = TRemoteAction::SetDemand;
  r.Supply = Supply;
  r.Value = Amps;
  return r;
}

// Leaves Supply and Value at their defaults, for actions such as Zero, Connect and Disconnect that
// carry no supply or value.
TRemoteRequest Command(TRemoteAction A) {
  TRemoteRequest r;
  r.Action = A;
  return r;
}

}  // namespace

TEST(RemoteState, FollowsConnectionRampFaultAndLinkReset) {
  // The expected states show which condition wins: a fault wins over a ramp, a link being reset
  // reads as Alarm instead of Off, and an empty snapshot (Present false) reads as Off.
  struct Case {
    const char* what;
    std::function<void(TRemoteSnapshot&)> change;
    TRemoteState expected;
  } cases[] = {
      {"connected and settled", [](TRemoteSnapshot&) {}, TRemoteState::On},
      {"PSU2 ramping down", [](TRemoteSnapshot& s) { s.Ramp[1] = -1; }, TRemoteState::Moving},
      {"not connected", [](TRemoteSnapshot& s) { s.Connected = false; }, TRemoteState::Off},
      {"a supply reports a fault while ramping", [](TRemoteSnapshot& s) { s.Fault = true; s.Ramp[0] = 1; }, TRemoteState::Fault},
      {"link being reopened after a loss", [](TRemoteSnapshot& s) { s.Connected = false; s.LinkResetting = true; }, TRemoteState::Alarm},
      {"controller removed", [](TRemoteSnapshot& s) { s = TRemoteSnapshot{}; }, TRemoteState::Off},
  };
  // Each case starts from a fresh Ready(), so one case's change never carries into the next.
  for (const Case& c : cases) {
    TRemoteSnapshot s = Ready();
    c.change(s);
    EXPECT_EQ(StateOf(s), c.expected) << c.what;
  }
  // Ramp[0] = 1 is supply index 0 ramping up, which the status text names "PSU1 up"; the
  // ramping-down case above used -1 on index 1.
  TRemoteSnapshot ramping = Ready();
  ramping.Ramp[0] = 1;
  EXPECT_NE(StatusOf(ramping).find("PSU1 up"), std::string::npos) << StatusOf(ramping);
}

TEST(RemoteWrites, AreRefusedNamingTheFirstMissingCondition) {
  // A NaN demand is expected to be refused as OutOfRange, like a value outside the range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Where a case breaks two conditions, its expected reason shows which is checked first: consent
  // before connection ("connect without consent"), and connection before control mode ("not
  // connected" also sets Mode -1).
  struct Case {
    const char* what;
    std::function<void(TRemoteSnapshot&)> change;
    TRemoteRequest request;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"a demand in range", [](TRemoteSnapshot&) {}, Demand(0, 5.0), ""},
      {"the upper limit itself", [](TRemoteSnapshot&) {}, Demand(1, 99.998), ""},
      {"writes not allowed", [](TRemoteSnapshot& s) { s.WritesAllowed = false; }, Demand(0, 5.0), "RemoteWritesNotAllowed"},
      {"not connected", [](TRemoteSnapshot& s) { s.Connected = false; s.Mode = -1; }, Demand(0, 5.0), "NotConnected"},
      {"under Manual control", [](TRemoteSnapshot& s) { s.Mode = 0; }, Demand(0, 5.0), "NotInComputerMode"},
      {"window Locked", [](TRemoteSnapshot& s) { s.Mode = 2; }, Command(TRemoteAction::Zero), "NotInComputerMode"},
      {"above the range, not clipped", [](TRemoteSnapshot&) {}, Demand(0, 100.0), "OutOfRange"},
      {"below the range", [](TRemoteSnapshot&) {}, Demand(1, -0.5), "OutOfRange"},
      {"not a number", [](TRemoteSnapshot&) {}, Demand(0, nan), "OutOfRange"},
      {"output of PSU2 off", [](TRemoteSnapshot& s) { s.Output[1] = false; }, Demand(1, 1.0), "OutputOff"},
      {"no such supply", [](TRemoteSnapshot&) {}, Demand(2, 1.0), "NoSuchSupply"},
      {"removed controller", [](TRemoteSnapshot& s) { s = TRemoteSnapshot{}; }, Demand(0, 1.0), "ControllerRemoved"},
      {"connect while connected", [](TRemoteSnapshot&) {}, Command(TRemoteAction::Connect), "AlreadyConnected"},
      {"connect a disconnected controller", [](TRemoteSnapshot& s) { s.Connected = false; s.Mode = -1; },
       Command(TRemoteAction::Connect), ""},
      {"connect without consent", [](TRemoteSnapshot& s) { s.Connected = false; s.WritesAllowed = false; },
       Command(TRemoteAction::Connect), "RemoteWritesNotAllowed"},
      {"connect while the link is reopened", [](TRemoteSnapshot& s) { s.Connected = false; s.LinkResetting = true; },
       Command(TRemoteAction::Connect), "LinkBeingReset"},
      {"disconnect under Manual control", [](TRemoteSnapshot& s) { s.Mode = 0; }, Command(TRemoteAction::Disconnect),
       "NotInComputerMode"},
  };
  for (const Case& c : cases) {
    TRemoteSnapshot s = Ready();
    c.change(s);
    const TRemoteResult r = CheckRequest(s, c.request);
    // Accepted must agree with an empty reason, so a case cannot pass by accepting a request while
    // naming a reason.
    EXPECT_EQ(r.Accepted, std::string(c.reason).empty()) << c.what;
    EXPECT_EQ(r.Reason, c.reason) << c.what;
    // Each refusal also carries text for the operator, not only a reason code.
    if (!r.Accepted) {
      EXPECT_FALSE(r.Text.empty()) << c.what;
    }
  }
  // The range and the value are named, so the caller sees why.
  EXPECT_EQ(CheckRequest(Ready(), Demand(0, 100.0)).Text, "the current 100.000 A lies outside the range 0.000 A to 99.998 A of Q1 doublet");
}

// Demands are rounded to the nearest 0.001: 5.0004 becomes 5.000 and 5.0006 becomes 5.001, and the
// negative case expects -1.2345 to become -1.235.
TEST(RemoteWrites, DemandsAreSentAtTheDigitsResolution) {
  EXPECT_DOUBLE_EQ(RoundToDemandStep(5.0004), 5.0);
  EXPECT_DOUBLE_EQ(RoundToDemandStep(5.0006), 5.001);
  EXPECT_DOUBLE_EQ(RoundToDemandStep(-1.2345), -1.235);
}

TEST(RemoteBoard, ReadsGiveWhatWasLastPublished) {
  TRemoteBoard board;
  // Open sizes the board for two devices, indices 0 and 1; before any Publish, a Read gives a
  // snapshot with Present false.
  board.Open(2);
  EXPECT_EQ(board.Devices(), 2);
  EXPECT_FALSE(board.Read(1).Present) << "nothing published yet";
  // The generation is what waiters compare against, so each Publish must raise it.
  const uint64_t before = board.Generation();
  TRemoteSnapshot s = Ready();
  s.Current[0] = 4.25;
  board.Publish(1, s);
  EXPECT_EQ(board.Read(1).Current[0], 4.25);
  EXPECT_GT(board.Generation(), before);
  board.Publish(7, s);  // no such device: ignored
  // An index outside the board reads as an empty snapshot.
  EXPECT_FALSE(board.Read(7).Present);
}

TEST(RemoteBoard, WaitForChangeWakesOnPublicationAndOnInterrupt) {
  TRemoteBoard board;
  board.Open(1);
  const uint64_t seen = board.Generation();
  // WaitForChange blocks until the generation differs from the one passed, or until the timeout,
  // and returns the generation it ends with.
  auto waiter = std::async(std::launch::async, [&] { return board.WaitForChange(seen, 10s); });
  // The short sleep gives the waiter time to block before the Publish, so the test exercises the
  // wake-up and not only an early check.
  std::this_thread::sleep_for(20ms);
  board.Publish(0, Ready());
  // The waiter's own timeout is 10 s, so being ready within 5 s shows that the publication woke
  // it.
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_NE(waiter.get(), seen);

  const uint64_t now = board.Generation();
  auto stopped = std::async(std::launch::async, [&] { return board.WaitForChange(now, 10s); });
  std::this_thread::sleep_for(20ms);
  // Interrupt wakes the waiter without a change.
  board.Interrupt();
  ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready) << "an interrupt ends the wait (server stopping)";
  // The generation comes back unchanged, which is how a waiter tells an interrupt from a
  // publication.
  EXPECT_EQ(stopped.get(), now);
}

TEST(RemoteBoard, AWriteIsCarriedOutOnTheDrainingThreadAndItsResultReturned) {
  TRemoteBoard board;
  board.Open(1);
  std::atomic<int> wakes{0};
  // SetWake's callback tells the draining thread that a request is queued; here it counts the
  // calls.
  board.SetWake([&] { ++wakes; });
  // Submit blocks the client thread until the request has been drained and answered, or until 10 s
  // have passed.
  auto client = std::async(std::launch::async, [&] { return board.Submit(Demand(1, 2.5), 10s); });
  std::thread::id ranOn;
  TRemoteRequest seen;
  // The user-interface thread: drains until the request has come.
  for (int i = 0; i < 500 && wakes == 0; ++i) std::this_thread::sleep_for(2ms);
  // Drain runs the handler on the calling thread for each queued request and hands the handler's
  // result back to the waiting Submit.
  board.Drain([&](const TRemoteRequest& r) {
    ranOn = std::this_thread::get_id();
    seen = r;
    // A refusal is returned so that the test sees the handler's own result reach the client, not a
    // fixed success.
    return TRemoteResult::Refused("OutputOff", "the output of PSU2 of Q1 doublet is off");
  });
  ASSERT_EQ(client.wait_for(5s), std::future_status::ready);
  const TRemoteResult r = client.get();
  // The handler ran on this test thread, the one that called Drain, not on the client's thread.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(seen.Supply, 1);
  EXPECT_EQ(seen.Value, 2.5);
  EXPECT_FALSE(r.Accepted);
  EXPECT_EQ(r.Reason, "OutputOff");
  // One submission gives exactly one wake.
  EXPECT_EQ(wakes, 1);
}

TEST(RemoteBoard, AWriteNotTakenInTimeIsWithdrawnAndNeverRunsLater) {
  TRemoteBoard board;
  board.Open(1);
  // Nothing drains within 30 ms, so Submit gives up and reports NoAnswer.
  const TRemoteResult r = board.Submit(Demand(0, 1.0), 30ms);
  EXPECT_FALSE(r.Accepted);
  EXPECT_EQ(r.Reason, "NoAnswer");
  int runs = 0;
  // The drain after the timeout must find the queue empty, because the request was withdrawn when
  // Submit returned.
  board.Drain([&](const TRemoteRequest&) {
    ++runs;
    return TRemoteResult::Ok();
  });
  EXPECT_EQ(runs, 0) << "a withdrawn write must not reach the supply after its caller was told it failed";
}

TEST(RemoteBoard, ClosingRefusesWaitingAndLaterWrites) {
  TRemoteBoard board;
  board.Open(1);
  std::atomic<bool> queued{false};
  board.SetWake([&] { queued = true; });
  auto waiting = std::async(std::launch::async, [&] { return board.Submit(Command(TRemoteAction::Zero), 10s); });
  // Waits until the wake callback shows the request is queued, so that Close meets a write that is
  // already waiting.
  for (int i = 0; i < 500 && !queued; ++i) std::this_thread::sleep_for(2ms);
  // Close answers the waiting Submit with ServerStopping and with the text given here as its Text.
  board.Close("the program is closing");
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  const TRemoteResult r = waiting.get();
  EXPECT_EQ(r.Reason, "ServerStopping");
  EXPECT_EQ(r.Text, "the program is closing");
  EXPECT_EQ(board.Submit(Command(TRemoteAction::Zero), 10s).Reason, "ServerStopping") << "refused at once";
}

TEST(RemoteOptions, DefaultToOffOnThisComputerAndKeepTheHardwareOptions) {
  QTemporaryDir dir;
  const QString file = dir.filePath("Lenzo2_v00.ini");
  // A file that does not exist yet gives the defaults: off, port 10000, loopback address.
  TRemoteOptions none = ReadRemoteOptions(file);
  EXPECT_FALSE(none.Enabled);
  EXPECT_EQ(none.Port, 10000);
  EXPECT_EQ(none.Address, "127.0.0.1");

  {
    // The inner scope ends this TVqsIniFile before WriteRemoteOptions opens the same file.
    TVqsIniFile ini(file);
    // An unrelated hardware option is written first, so the test can show that writing the remote
    // options keeps it.
    ini.WriteString("Options", "PSU1", "1");
  }
  TRemoteOptions o;
  o.Enabled = true;
  o.Port = 10123;
  o.Address = "192.168.10.5";
  ASSERT_TRUE(WriteRemoteOptions(file, o));
  const TRemoteOptions back = ReadRemoteOptions(file);
  EXPECT_TRUE(back.Enabled);
  EXPECT_EQ(back.Port, 10123);
  EXPECT_EQ(back.Address, "192.168.10.5");
  EXPECT_EQ(TVqsIniFile(file).ReadString("Options", "PSU1", ""), "1");

  // Hand-edited values the server could not take fall back to the defaults.
  {
    TVqsIniFile ini(file);
    // 70000 is above the largest TCP port, 65535, and the address is not a numeric IP, so both
    // fall back on reading.
    ini.WriteString("Options", "RemotePort", "70000");
    ini.WriteString("Options", "RemoteAddress", "beamline-pc; rm -rf /");
  }
  const TRemoteOptions spoilt = ReadRemoteOptions(file);
  EXPECT_EQ(spoilt.Port, 10000);
  EXPECT_EQ(spoilt.Address, "127.0.0.1");
}

TEST(RemoteOptions, OnlyNumericAddressesAreServedOn) {
  EXPECT_TRUE(RemoteAddressProblem("127.0.0.1").isEmpty());
  EXPECT_TRUE(RemoteAddressProblem("::1").isEmpty());
  EXPECT_TRUE(RemoteAddressProblem("0.0.0.0").isEmpty());
  EXPECT_FALSE(RemoteAddressProblem("localhost").isEmpty());
  // An empty address is refused, like a host name.
  EXPECT_FALSE(RemoteAddressProblem("").isEmpty());
  // An address with a port attached is refused; the port is a separate option.
  EXPECT_FALSE(RemoteAddressProblem("127.0.0.1:10000").isEmpty());
  // Port 0 is refused, and 65535, the highest TCP port, is accepted.
  EXPECT_FALSE(RemotePortUsable(0));
  EXPECT_TRUE(RemotePortUsable(65535));
}

TEST(RemoteModule, AMissingModuleIsReportedWhereItWasLookedFor) {
  // A path under which the module cannot be found.
  const TRemoteServerFactory factory = RemoteModuleFactory({"/nonexistent/lenzo2/lenzo2-remote.so"});
  const std::unique_ptr<TLnz2RemoteServer> server = factory();
  ASSERT_TRUE(server);
  // CanStart is still true without the module; its absence only shows when Start runs.
  EXPECT_TRUE(server->CanStart());
  // Start reports a failure as its returned text, which here names both the module's file name and
  // the path that was tried.
  EXPECT_EQ(server->Start(TRemoteServerSetup{}),
            "the remote access module lenzo2-remote.so is not installed (looked in /nonexistent/lenzo2/lenzo2-remote.so)");
  EXPECT_FALSE(server->Running());
}
