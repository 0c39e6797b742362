#include "control/Lnz2_psuthread.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_handover.h"

TLnz2PsuThread::TLnz2PsuThread(TLnz2PsuCtrl* Engine, int Pause) : engine_(Engine), pauseMs_(Pause) {}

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
    std::unique_lock<std::mutex> lock(pauseLock_);
    wake_.wait_for(lock, std::chrono::milliseconds(pauseMs_), [this] { return stopping_.load(); });
  }
  TsanHandOver(this);
}

void TLnz2PsuThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(pauseLock_);
    stopping_.store(true);
  }
  wake_.notify_all();
  // The worker may be blocked handing over a poll: deliver that hand-over (it sees the stop
  // flag and returns at once) and nothing else, until the worker has ended.
  if (isRunning())
    while (!wait(5)) QCoreApplication::sendPostedEvents(&dispatcher_, QEvent::MetaCall);
  TsanTakeOver(this);
}
