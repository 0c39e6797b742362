/*
 * Records a controller's state to an output log on each sample and passes it to the trend window
 * when one is open. While connected, Sample copies both supplies' readings; it warns once per run
 * of log failures and forwards only records the log reports as written. The window is built on the
 * first Open and deletes itself when closed, and the QPointer then goes null so a later Open
 * builds a new one.
 */
#include "window/Lnz2_psutrend.h"

#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_msgdlg.h"
#include "trend/ui/Lnz2_trendwin.h"

TLnz2PsuTrend::TLnz2PsuTrend(const QString& Folder, const QString& ControllerName)
    : folder_(Folder), name_(ControllerName), log_(Folder, ControllerName) {}

TLnz2PsuTrend::~TLnz2PsuTrend() {
  // A window already closed has deleted itself, and the guarded pointer is null then.
  if (window_) delete window_.data();
}

void TLnz2PsuTrend::Sample(const TLnz2PsuCtrl* Engine, int64_t NowMs) {
  if (folder_.isEmpty()) return;
  TLnz2OutputSample s;
  s.TimeMs = NowMs;
  // While disconnected, a sample is still recorded, with only its time and Connected set.
  s.Connected = Engine && Engine->IsConnected(3);
  if (s.Connected) {
    for (int i = 0; i < 2; ++i) {
      s.Current[i] = Engine->Current[i];
      s.Demand[i] = Engine->Demand[i];
      s.OutputOn[i] = Engine->OutputOn[i];
      s.Local[i] = Engine->Local[i];
    }
  }
  bool written = false;
  if (!log_.Record(s, &written)) {
    // Once per run of failures: the record is lost, and the operator should know why.
    if (!reported_) {
      reported_ = true;
      ShowMessageDlg(QStringLiteral("Output log of %1 cannot be written: %2").arg(name_, log_.LastError()), mtWarning,
                     mbOK);
    }
    return;
  }
  // A success ends the run of failures, so the next failure warns again.
  reported_ = false;
  if (written && window_) window_->AddSample(s);
}

TLnz2TrendWin* TLnz2PsuTrend::Open(QWidget* Parent, const QString& Supply1, const QString& Supply2) {
  if (!window_) {
    window_ = new TLnz2TrendWin(Parent, name_, folder_, Supply1, Supply2);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    // The history is loaded before the first span is chosen.
    window_->LoadHistory();
    window_->SetSpanIndex(0);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  return window_;
}

TLnz2TrendWin* TLnz2PsuTrend::Window() const { return window_; }
