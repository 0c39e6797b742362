#pragma once
// A stand-in for the controller window the memory dialog and the scratchpad serve: its beam,
// its read-back currents, and the settings handed to it.
#include <QWidget>

#include <vector>

#include "control/Lnz2_ctrldef.h"
#include "window/Lnz2_winhooks.h"

struct FakeController : TLnz2SettingsTarget {
  struct TApplied {
    std::vector<double> Values;
    int Count;
  };
  QWidget Widget;
  TCtrlDef Def = NewControllerDefaults();
  TLnz2Beam Beam{3, 1, 1};
  double Readback[2] = {12.5, 8.25};
  std::vector<TApplied> Applied;

  QWidget* TargetWidget() override { return &Widget; }
  const TCtrlDef& ControllerDefinition() const override { return Def; }
  TLnz2Beam PresentBeam() const override { return Beam; }
  double ReadbackCurrent(int i) const override { return Readback[i & 1]; }
  void ApplySettings(const double* Values, int ValueCount) override {
    Applied.push_back({std::vector<double>(Values, Values + ValueCount), ValueCount});
  }
};
