#include "control/Lnz2_psuthread.h"

#include <QCoreApplication>
#include <QEvent>

#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_handover.h"

TLnz2PsuThread::TLnz2PsuThread(TLnz2PsuCtrl* Engine) : engine_(Engine) {}

TLnz2PsuThread::~TLnz2PsuThread() { Stop(); }

void TLnz2PsuThread::run() {
  while (!stopping_.load()) {
    TsanHandOver(this);
    QMetaObject::invokeMethod(&dispatcher_, [this] {
      TsanTakeOver(this);
      if (!stopping_.load()) engine_->ThreadPollStep();
      TsanHandOver(this);
    }, Qt::BlockingQueuedConnection);
    TsanTakeOver(this);
    if (stopping_.load()) break;
    QThread::msleep(PauseMs);
  }
  TsanHandOver(this);
}

void TLnz2PsuThread::Stop() {
  stopping_.store(true);
  // The worker may be blocked handing over a poll: deliver that hand-over (it sees the stop
  // flag and returns at once) and nothing else, until the worker has ended.
  if (isRunning())
    while (!wait(5)) QCoreApplication::sendPostedEvents(&dispatcher_, QEvent::MetaCall);
  TsanTakeOver(this);
}
