// The operator's commands of a controller window: control mode, outputs, Zero, memory,
// scratchpad, rescale, page change, spinner steps, and the hand-off of current sets.

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_msgdlg.h"
#include "window/Lnz2_psuwin.h"
#include "window/Lnz2_rescale.h"

void TLnz2PsuWin::tbControlChange(int p) {
  if (TrackUpdating) {
    LastTrackPosition = p;
    return;
  }
  if (p == LastTrackPosition) return;
  if (p >= 0 && p <= 2) {
    // 0 Locked and 1 Computer both keep the supplies under computer control; only 1 unlocks.
    // Unlocked, the digits start from what the supplies have; under manual control nothing
    // queued before may go out later.
    if (p == 1 && Locked()) {
      // The digits start from the supplies' present currents: not before they have answered.
      if (!SuppliesAnsweredSinceConnect()) {
        SetTrackPosition(LastTrackPosition);
        return;
      }
      ShowPresentDemand();
    }
    if (p == 2) DropQueuedCommands();
    SetLocked(p != 1);
    modeAskedAtMs_ = QDateTime::currentMSecsSinceEpoch();
    const bool local = p == 2;
    if (Engine) {
      Engine->SetLocal(0, local);
      Engine->SetLocal(1, local);
    }
  }
  LastTrackPosition = p;
}

void TLnz2PsuWin::bnSwOnClick(int Tag) {
  if (!Engine) return;
  if (Engine->IsConnected(3)) {
    tmDraw->stop();
    Engine->SetOutput(Tag / 10, Tag % 10 == 0);
  }
  tmDraw->start();
}

void TLnz2PsuWin::bnZeroClick() {
  if (ShowMessageDlg(QStringLiteral("Set currents to zero:  Continue?? "), mtConfirmation, mbYes | mbNo, 0) == mrYes)
    ZeroCurrents();
}

void TLnz2PsuWin::ZeroCurrents() {
  if (Scratchpad) Scratchpad->RecordSettings();
  const double zero[7] = {0, 0, 0, 0, 0, 0, 0};
  ApplySettings(zero, 2);
}

void TLnz2PsuWin::ApplySettings(const double* Values, int ValueCount) {
  if (!Values || ValueCount < 2) return;
  // The supply's range holds: a value beyond it is sent, and shown, as the nearest limit.
  const double lo = std::min(Definition.iMin, Definition.iMax), hi = std::max(Definition.iMin, Definition.iMax);
  for (int i = 0; i < 2; ++i) {
    const double amps = std::isfinite(Values[i]) ? std::clamp(Values[i], lo, hi) : lo;
    Spinners[i]->SetValue(amps);
    if (Engine) Engine->SetCurrent(i, amps);
  }
  ShowSetStrengthAstig(sp0->Value(), sp1->Value());
  if (ValueCount >= 7) {
    if (Values[4] > 0) BeamEnergy = Values[4];
    if (Values[5] > 0) IonMass = Values[5];
    if (Values[6] > 0) IonCharge = Values[6];
  }
}

void TLnz2PsuWin::bnMemClick() {
  if (!MemoryDialog) return;
  double* v = MemoryDialog->WorkingVector();
  v[0] = ReadbackCurrent(0);
  v[1] = ReadbackCurrent(1);
  v[4] = BeamEnergy;
  v[5] = IonMass;
  v[6] = IonCharge;
  if (MemoryDialog->ExecModal() == TLnz2MemoryDialogLink::MemoryLoadResult) ApplySettings(v, 7);
}

void TLnz2PsuWin::bnScratchClick() {
  if (!Scratchpad || !Scratchpad->PadWidget()) return;
  QWidget* pad = Scratchpad->PadWidget();
  QWidget* main = PsuWinHooks().MainWindow ? PsuWinHooks().MainWindow() : window();
  QPoint at(main->x() + main->frameGeometry().width() + 10, main->y());
  // Beside the main window when there is room, else as far right as the screen allows.
  if (const QScreen* screen = main->screen()) {
    const QRect room = screen->availableGeometry();
    at.setX(std::min(at.x(), room.right() - pad->frameGeometry().width()));
    at.setX(std::max(at.x(), room.left()));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - pad->frameGeometry().height())));
  }
  pad->move(at);
  pad->show();
  pad->raise();
}

void TLnz2PsuWin::bnRescaleClick() {
  TLnz2Rescale dialog(*this, 0);
  dialog.exec();
}

void TLnz2PsuWin::pgcChange(int Index) {
  if (Index == 1) {
    sp0->SetValue(sp0->Readback());
    sp1->SetValue(sp1->Readback());
  }
  Definition.ControlStyle = Index;
  FormResize();
}

void TLnz2PsuWin::TargetCurrents(int Index, double Value, double& I1, double& I2) const {
  if (Index == 2) {
    const double S = Value;
    double A = sp3->Value();
    if (!Definition.AstigIsAmps) A = A * 0.01 * S;
    I1 = S + 0.5 * A;
    I2 = S - 0.5 * A;
  } else {
    CurrentsOf(sp2->Value(), Value, I1, I2);
  }
}

bool TLnz2PsuWin::SpinnerAccepts(int Index, double Value) {
  // Only steps the supply can take as shown: nothing below iMin or above iMax goes out.
  const double lo = std::min(Definition.iMin, Definition.iMax), hi = std::max(Definition.iMin, Definition.iMax);
  constexpr double kSlack = 1e-9;  // the digits' own rounding
  auto inRange = [&](double I) { return I >= lo - kSlack && I <= hi + kSlack; };
  if (Index == 0 || Index == 1) return inRange(Value);
  if (Index != 2 && Index != 3) return false;
  double I1, I2;
  TargetCurrents(Index, Value, I1, I2);
  return inRange(I1) && inRange(I2);
}

void TLnz2PsuWin::SpinnerStepped(int Index, double Value) {
  const double lo = std::min(Definition.iMin, Definition.iMax), hi = std::max(Definition.iMin, Definition.iMax);
  if (Index == 0 || Index == 1) {
    if (Engine) Engine->SetCurrent(Index, std::clamp(Value, lo, hi));
  } else if (Index == 2 || Index == 3) {
    double I1, I2;
    TargetCurrents(Index, Value, I1, I2);
    // Accepted steps lie inside the range already; the limits only catch rounding.
    I1 = std::clamp(I1, lo, hi);
    I2 = std::clamp(I2, lo, hi);
    if (Engine) {
      Engine->SetCurrent(0, I1);
      Engine->SetCurrent(1, I2);
    }
  }
  LastChanged = Index;
}
