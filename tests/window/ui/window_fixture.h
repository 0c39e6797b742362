#pragma once
// A controller window on the virtual supply with its timer off and a test clock, and the
// operation log captured.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "common/engine_doubles.h"
#include "common/scripted_responder.h"
#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_msgdlg.h"
#include "window/Lnz2_psuwin.h"

// A scratchpad that only counts its recordings.
struct CountingPad : TLnz2ScratchpadLink {
  int* Records;
  QWidget Pad;
  explicit CountingPad(int* r) : Records(r) {}
  void RecordSettings() override { ++*Records; }
  QWidget* PadWidget() override { return &Pad; }
};

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PsuWinHooks() = TLnz2PsuWinHooks{};
    Def = NewControllerDefaults();
    WriteText(Def.LongDescr, "Q1 doublet");
    Def.ConnectType = connVirtual;
    Def.PollingMode = pmTimer;
  }
  void TearDown() override {
    Win.reset();
    PsuWinHooks() = TLnz2PsuWinHooks{};
  }
  TLnz2PsuWin& MakeWindow() {
    Win = std::make_unique<TLnz2PsuWin>(nullptr, Def);
    if (Win->Engine) {
      Win->Engine->SetSimTimerEnabled(false);
      Win->Engine->SetClock(&Clock);
      Win->Engine->SetSerialLinkFactory(Ports.Factory());
    }
    Win->show();
    return *Win;
  }
  // Virtual time: n supply ticks, each followed by what the device poll reads (and a refresh).
  void Settle(int n) {
    for (int k = 0; k < n; ++k) {
      Clock.Now += 10;
      Win->Engine->PollDevice();
    }
  }
  // Connected, outputs on, both supplies under computer control, window unlocked.
  void ConnectedUnderComputerControl() {
    MakeWindow();
    QTest::mouseClick(Win->bnConnect, Qt::LeftButton);
    ASSERT_TRUE(Win->Engine->IsConnected(3));
    Settle(12);
    Win->tbControl->setValue(1);
    Settle(12);
    ASSERT_FALSE(Win->Engine->Local[0] || Win->Engine->Local[1]);
    ASSERT_TRUE(Win->Engine->OutputOn[0] && Win->Engine->OutputOn[1]);
    ASSERT_FALSE(Win->Locked());
  }
  int Count(const QString& line) const { return static_cast<int>(Log.Lines.count(line)); }

  TCtrlDef Def{};
  TTestClock Clock;
  TFakeSerialPorts Ports;
  TLogCapture Log;
  std::unique_ptr<TLnz2PsuWin> Win;
};
