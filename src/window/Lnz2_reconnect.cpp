/*
 * Drives the retries with one single-shot timer: Start arms it with the first pause, each timeout
 * counts an attempt, re-arms it with the next longer pause and then stops it when the attempt
 * reports success.
 */
#include "window/Lnz2_reconnect.h"

#include <QTimer>

#include <algorithm>

TLnz2Reconnect::TLnz2Reconnect(std::function<bool()> Attempt, QObject* Parent)
    : QObject(Parent), attempt_(std::move(Attempt)), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { Fire(); });
}

int TLnz2Reconnect::DelayBefore(int n, int FirstMs, int LongestMs) {
  long long d = FirstMs;
  // Doubles n times but stops once the cap is reached, so d cannot overflow; n=4 with 2000 and
  // 30000 gives 2000, 4000, 8000, 16000, 32000, returned as 30000.
  for (int i = 0; i < n && d < LongestMs; ++i) d *= 2;
  return static_cast<int>(std::min<long long>(d, LongestMs));
}

void TLnz2Reconnect::Start() {
  attempts_ = 0;
  timer_->start(DelayBefore(0, firstMs_, longestMs_));
}

void TLnz2Reconnect::Resume() { timer_->start(DelayBefore(attempts_, firstMs_, longestMs_)); }

void TLnz2Reconnect::Stop() { timer_->stop(); }

bool TLnz2Reconnect::Active() const { return timer_->isActive(); }

void TLnz2Reconnect::Fire() {
  ++attempts_;
  // Armed again before the attempt: the attempt may stop the retries itself (success, or the
  // operator's "Disconnect" while it ran).
  timer_->start(DelayBefore(attempts_, firstMs_, longestMs_));
  if (attempt_ && attempt_()) timer_->stop();
}
