#pragma once
// A real controller window (QX-405e family) connected to the supply simulator over a real link:
// a pseudo-terminal in wait or background mode, a TCP port, or a TCP port of ser2net in front
// of the simulator's pseudo-terminal. Everything runs in real time; waits are bounded.

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "common/e2e_sim.h"
#include "common/engine_doubles.h"
#include "common/scripted_responder.h"
#include "common/test_env.h"
#include "control/Lnz2_psuctrl.h"
#include "links/Lnz2_telnet.h"
#include "window/Lnz2_led.h"
#include "window/Lnz2_psuwin.h"
#include "window/Lnz2_spin2.h"

// The colours the connection indicator was painted in while lit, in order, repeats left out.
class TIndicatorLog : public QObject {
 public:
  explicit TIndicatorLog(TLnz2Led* Led) : led_(Led) { led_->installEventFilter(this); }
  ~TIndicatorLog() override { led_->removeEventFilter(this); }
  QList<QColor> Colors;
  // Red, and lime again after it.
  bool WentRedThenLime() const {
    const qsizetype red = Colors.indexOf(QColor(255, 0, 0));
    return red >= 0 && Colors.indexOf(QColor(0, 255, 0), red) > red;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == led_ && e->type() == QEvent::Paint && led_->IsOn() && (Colors.isEmpty() || Colors.back() != led_->OnColor()))
      Colors << led_->OnColor();
    return false;
  }

 private:
  TLnz2Led* led_;
};

enum class TE2eLink { SerialWait, SerialBackground, Tcp, Ser2net };

inline const char* LinkName(TE2eLink L) {
  switch (L) {
    case TE2eLink::SerialWait: return "SerialWait";
    case TE2eLink::SerialBackground: return "SerialBackground";
    case TE2eLink::Tcp: return "Tcp";
    case TE2eLink::Ser2net: return "Ser2net";
  }
  return "?";
}
inline void PrintTo(TE2eLink L, std::ostream* os) { *os << LinkName(L); }

enum class TE2eFamily { Qx405e, Bruker, Heinzinger };

inline const char* E2eFamilyName(TE2eFamily F) {
  switch (F) {
    case TE2eFamily::Qx405e: return "Qx405e";
    case TE2eFamily::Bruker: return "Bruker";
    case TE2eFamily::Heinzinger: return "Heinzinger";
  }
  return "?";
}

inline const QColor kE2eLime(0, 255, 0);
inline const QColor kE2eRed(255, 0, 0);
inline const QColor kE2eGrey(128, 128, 128);
inline const QColor kE2eBlack(0, 0, 0);

// Generous bounds: the background mode holds status requests back for eleven polls after each
// command, and several test programs may share the machine.
constexpr int kE2eWaitMs = 10000;

// The helpers below end the test on a fatal failure (or skip) inside them.
#define E2E_START(...)                                  \
  do {                                                  \
    StartDevice(__VA_ARGS__);                           \
    if (IsSkipped() || HasFatalFailure()) return;       \
  } while (0)
#define E2E_STEP(call) ASSERT_NO_FATAL_FAILURE(call)

class E2eFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PsuWinHooks() = TLnz2PsuWinHooks{};
    PsuWinHooks().MakeNetLink = [] { return std::unique_ptr<TNetLink>(new TLnz2Telnet()); };
    Def = NewControllerDefaults();
    WriteText(Def.LongDescr, "Q7 e2e");
    Def.CtrlType = ctQX405e;
    Def.PollingMode = pmTimer;
    Def.ReadDelay = 50;
    Def.PollDelay[0] = 100;  // "Active": a poll at every second tick
    Def.PollDelay[1] = 200;  // "Standby"
    Def.BaudRate[0] = 115200;
  }
  void TearDown() override {
    Win.reset();
    Ser2net.reset();
    Sim.Stop();
    PsuWinHooks() = TLnz2PsuWinHooks{};
  }

  // Starts the simulator (with Extra options) and what stands in front of it, and points the
  // definition at it. Skips the test when ser2net is wanted but not installed.
  void StartDevice(TE2eLink L, QStringList Extra = {}) {
    Link = L;
    const bool tcp = L == TE2eLink::Tcp;
    if (L == TE2eLink::Ser2net && TE2eSer2net::Program().empty()) GTEST_SKIP() << "ser2net is not installed";
    QStringList args = tcp ? QStringList{"--tcp", "0"} : QStringList{"--pty"};
    args << Extra;
    ASSERT_TRUE(Sim.Start(args)) << Sim.Log();
    switch (L) {
      case TE2eLink::SerialWait:
      case TE2eLink::SerialBackground:
        Def.ConnectType = connSerial;
        Def.RS232Mode = L == TE2eLink::SerialWait ? rmWait : rmBackground;
        WriteText(Def.COM1, Sim.Endpoint);
        break;
      case TE2eLink::Tcp:
        Def.ConnectType = connEthernet;
        WriteText(Def.IP, "127.0.0.1");
        Def.IPPort = Sim.Port();
        break;
      case TE2eLink::Ser2net:
        Ser2net = std::make_unique<TE2eSer2net>();
        ASSERT_TRUE(Ser2net->Start(Sim.Endpoint, MakeTestFolder("ser2net"))) << Ser2net->Child().Stderr();
        Def.ConnectType = connEthernet;
        WriteText(Def.IP, "127.0.0.1");
        Def.IPPort = Ser2net->Port;
        break;
    }
  }

  // The simulator of family F (ramping at about 3 A/s) behind link L, and the definition of a
  // controller of that family pointed at it: "Q7 e2e", "B1 e2e" or "H1 e2e" (a Heinzinger pair
  // on its two pseudo-terminals, showing the measured current).
  void StartFamilyDevice(TE2eFamily F, TE2eLink L, QStringList Extra = {}) {
    Family = F;
    QStringList args;
    if (F != TE2eFamily::Qx405e)
      args << "--family" << (F == TE2eFamily::Bruker ? "bruker" : "heinzinger") << "--rate" << "3";
    if (F == TE2eFamily::Heinzinger) args << "--remote";
    StartDevice(L, args + Extra);
    if (IsSkipped() || HasFatalFailure()) return;
    switch (F) {
      case TE2eFamily::Qx405e: break;
      case TE2eFamily::Bruker:
        WriteText(Def.LongDescr, "B1 e2e");
        Def.CtrlType = ctBruker;
        break;
      case TE2eFamily::Heinzinger:
        WriteText(Def.LongDescr, "H1 e2e");
        Def.CtrlType = ctHeinzinger | ctTrueCurrentFlag;
        WriteText(Def.COM2, Sim.Endpoint2);
        Def.BaudRate[1] = 115200;
        Def.VoltLimit = 7.5;
        break;
    }
  }
  // The controller's name in the log and in the boxes.
  QString Name() const { return ReadText(Def.LongDescr); }

  TLnz2PsuWin& MakeWindow() {
    Win = std::make_unique<TLnz2PsuWin>(nullptr, Def);
    Win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Win.get()));
    return *Win;
  }

  // The operator's Connect; true when the window shows the controller connected.
  bool ClickConnect() {
    QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
    return Win->Engine && Win->Engine->IsConnected(3) && Win->bnConnect->text() == "Disconnect";
  }

  // The window shows what the first status reply said: outputs on, both under local control.
  bool ShowsManual() const { return Win->ledMan->IsOn() && !Win->ledRem->IsOn() && Win->ldOn1->IsOn(); }
  bool ShowsComputer() const { return Win->ledRem->IsOn() && !Win->ledMan->IsOn() && !Win->Locked(); }

  // Connected, the first status reply shown. Fatal failures end the test.
  void ConnectAndWaitForStatus() {
    MakeWindow();
    ASSERT_TRUE(ClickConnect()) << Sim.Log();
    ASSERT_TRUE(Sim.WaitCount("rx", "S", 1, kE2eWaitMs)) << Sim.Log();
    ASSERT_TRUE(Until([&] { return ShowsManual(); })) << Sim.Log();
  }

  // The operator moves the "Control" track bar one step up, from "Manual" to "Computer", with
  // the keyboard, and waits until both channels report remote control.
  void ChooseComputerControl() {
    ASSERT_EQ(Win->tbControl->value(), 2);
    QTest::keyClick(Win->tbControl, Qt::Key_Up);
    ASSERT_EQ(Win->tbControl->value(), 1) << "one step up is \"Computer\"";
    ASSERT_TRUE(Sim.WaitCount("rx", "C2R", 1, kE2eWaitMs)) << Sim.Log();
    ASSERT_TRUE(Until([&] { return ShowsComputer() && Win->Engine->Ramp[0] == 0; })) << Sim.Log();
  }

  // One click on the "+" of a digit of spinner S, once that button can be used.
  void ClickPlus(TLnz2Spinner* S, int Digit) {
    QPushButton* plus = S->sp2[Digit]->bnUp;
    ASSERT_TRUE(Until([&] { return plus->isEnabled() && plus->isVisibleTo(Win.get()); }));
    QTest::mouseClick(plus, Qt::LeftButton);
  }

  bool RampingUp(TLnz2Spinner* S) const {
    return S->ReadbackColor() == kE2eGrey && S->ldUp->isVisibleTo(Win.get()) && !S->ldDn->isVisibleTo(Win.get());
  }
  bool SettledAt(TLnz2Spinner* S, double Amps) const {
    return S->ReadbackColor() == kE2eLime && !S->ldUp->isVisibleTo(Win.get()) &&
           !S->ldDn->isVisibleTo(Win.get()) && std::abs(S->Readback() - Amps) < 0.002;
  }

  bool Until(const std::function<bool()>& Done, int Ms = kE2eWaitMs) { return TE2eChild::Until(Done, Ms); }
  int LogCount(const QString& Line) const { return static_cast<int>(Log.Lines.count(Line)); }
  int LogCountStarting(const QString& Start) const {
    int n = 0;
    for (const QString& l : Log.Lines) n += l.startsWith(Start);
    return n;
  }

  TE2eLink Link = TE2eLink::SerialWait;
  TE2eFamily Family = TE2eFamily::Qx405e;
  TCtrlDef Def{};
  TE2eSim Sim;
  std::unique_ptr<TE2eSer2net> Ser2net;
  TLogCapture Log;
  TScriptedResponder Boxes;  // no message box is expected: any box fails the test
  std::unique_ptr<TLnz2PsuWin> Win;
};
