// Remote access on the user-interface side: what a controller window publishes, the operator's
// consent and its marker, and remote writes carried out through the window's own calls (with a
// stand-in server; the Tango server itself is tested end to end from tests/remote/*.py).

#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <QSlider>
#include <QTcpServer>

#include "common/test_env.h"
#include "remote/ui/Lnz2_remoteaccess.h"
#include "window/ui/window_fixture.h"

namespace {

// Serves nothing; only says it runs.
class TStandInServer : public TLnz2RemoteServer {
 public:
  // Records the device count from the setup and reports success with an empty string, which Serve
  // checks for.
  std::string Start(const TRemoteServerSetup& Setup) override {
    running_ = true;
    devices_ = Setup.Devices;
    return {};
  }
  void Stop() override { running_ = false; }
  bool Running() const override { return running_; }
  bool CanStart() const override { return true; }
  int devices_ = 0;

 private:
  bool running_ = false;
};

// Listening on port 0 lets the system pick a free loopback port; the number is read before the
// listening socket is destroyed at return.
int FreePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

class RemoteAccessOfAWindow : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Every TLnz2RemoteAccess made in a test gets its server from this factory; TearDown sets it
    // back to nullptr.
    RemoteServerFactory() = [] { return std::make_unique<TStandInServer>(); };
    OptionsFile = MakeTestFolder("remote") + "/Lenzo2_v00.ini";
    TRemoteOptions o;
    o.Enabled = true;
    o.Port = FreePort();
    WriteRemoteOptions(OptionsFile, o);
    // Counts configuration saves, so the consent test can check that ticking the box saves exactly
    // once.
    PsuWinHooks().SaveConfiguration = [this] { ++Saves; };
  }
  void TearDown() override {
    // Remote is destroyed before the factory is cleared and before the fixture tears down its
    // window.
    Remote.reset();
    RemoteServerFactory() = nullptr;
    WindowFixture::TearDown();
  }
  void Serve() {
    Remote = std::make_unique<TLnz2RemoteAccess>(OptionsFile);
    // Only this fixture's window is served, so device 0 is Win.
    ASSERT_EQ(Remote->Start({Win.get()}), "");
  }
  TRemoteResult SetDemand(int Supply, double Amps) {
    TRemoteRequest r;
    r.Action = TRemoteAction::SetDemand;
    r.Supply = Supply;
    r.Value = Amps;
    return Remote->Execute(r);
  }
  QString OptionsFile;
  int Saves = 0;
  std::unique_ptr<TLnz2RemoteAccess> Remote;
};

}  // namespace

TEST_F(RemoteAccessOfAWindow, TheSnapshotFollowsConnectionAndControlMode) {
  MakeWindow();
  TRemoteSnapshot s = RemoteSnapshotOf(*Win);
  EXPECT_TRUE(s.Present);
  EXPECT_EQ(s.Name, "Q1 doublet");
  EXPECT_FALSE(s.Connected);
  // Mode -1 stands for a controller that is not connected.
  EXPECT_EQ(s.Mode, -1);
  EXPECT_EQ(StateOf(s), TRemoteState::Off);

  // ConnectedUnderComputerControl makes its own window, so the first one is dropped.
  Win.reset();
  ConnectedUnderComputerControl();
  s = RemoteSnapshotOf(*Win);
  EXPECT_TRUE(s.Connected && s.Output[0] && s.Output[1]);
  EXPECT_EQ(s.Mode, 1);
  EXPECT_DOUBLE_EQ(s.IMax, Def.iMax);
  Win->tbControl->setValue(0);
  // Track bar position 0 is Locked and reported as Mode 2, while position 2 is Manual and reported
  // as Mode 0, so Mode is not the bar's position.
  EXPECT_EQ(RemoteSnapshotOf(*Win).Mode, 2) << "Locked";
  Win->tbControl->setValue(2);
  Settle(12);
  EXPECT_EQ(RemoteSnapshotOf(*Win).Mode, 0) << "Manual";
}

TEST_F(RemoteAccessOfAWindow, ConsentIsLoggedSavedAndMarkedOnlyWhileServing) {
  MakeWindow();
  Win->cbRemote->setChecked(true);
  EXPECT_TRUE(Win->RemoteWrites);
  EXPECT_EQ(Saves, 1);
  EXPECT_EQ(Count("Remote writes allowed for Q1 doublet"), 1);
  EXPECT_FALSE(Win->lbRemote->isVisible()) << "nothing is served yet";
  Serve();
  EXPECT_TRUE(Win->lbRemote->isVisible());
  Win->cbRemote->setChecked(false);
  EXPECT_FALSE(Win->lbRemote->isVisible());
  EXPECT_EQ(Count("Remote writes no longer allowed for Q1 doublet"), 1);
  Win->cbRemote->setChecked(true);
  // Stopping the server hides the marker even though consent stays ticked, and it logs the reason
  // given here.
  Remote->Stop("switched off by the operator");
  EXPECT_FALSE(Win->lbRemote->isVisible());
  EXPECT_EQ(Count("Remote access stopped: switched off by the operator"), 1);
}

TEST_F(RemoteAccessOfAWindow, AnAllowedDemandGoesOutAsTheDigitsShowItMarkedRemote) {
  ConnectedUnderComputerControl();
  Win->cbRemote->setChecked(true);
  Serve();
  ASSERT_TRUE(SetDemand(1, 12.3456).Accepted);
  // 12.3456 is rounded to 12.346 before it reaches the engine, the digits and the log line.
  EXPECT_DOUBLE_EQ(Win->Engine->Demand[1], 12.346);
  EXPECT_EQ(Win->sp1->Value(), 12.346);
  EXPECT_EQ(Count("Q1 doublet: Current = 0.000, 12.346 (remote)"), 1);
  Win->tbControl->setValue(2);  // the operator takes manual control
  Settle(12);
  const TRemoteResult r = SetDemand(0, 3.0);
  EXPECT_EQ(r.Reason, "NotInComputerMode");
  // The refused request never reached the engine, so PSU1's demand stays 0.0.
  EXPECT_DOUBLE_EQ(Win->Engine->Demand[0], 0.0) << "nothing sent";
  // After the request the operator's own lines carry no mark.
  Win->bnConnectClick();
  EXPECT_EQ(Count("Disconnected from Q1 doublet"), 1);
}

TEST_F(RemoteAccessOfAWindow, ARemovedControllerIsNeverConfusedWithAnother) {
  ConnectedUnderComputerControl();
  Win->cbRemote->setChecked(true);
  Serve();
  Win.reset();  // removed by the operator while served
  // The request still names device 0; with its window gone, it is refused instead of reaching
  // another controller.
  const TRemoteResult r = SetDemand(0, 1.0);
  EXPECT_EQ(r.Reason, "ControllerRemoved");
}
