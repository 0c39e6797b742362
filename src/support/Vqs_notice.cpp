/*
 * Each TBusyNotice shows itself through the process-wide presenter and keeps the returned hide
 * function.
 */
#include "support/Vqs_notice.h"

#include <utility>

namespace {
TNoticePresenter& Presenter() {
  static TNoticePresenter p;
  return p;
}
}  // namespace

TNoticePresenter SetNoticePresenter(TNoticePresenter Presenter_) {
  return std::exchange(Presenter(), std::move(Presenter_));
}

TBusyNotice::TBusyNotice(const QString& Title, const QString& Message) {
  if (Presenter()) hide_ = Presenter()(Title, Message);
}

TBusyNotice::~TBusyNotice() { Close(); }

void TBusyNotice::Close() {
  // Clearing hide_ first makes later calls, including the destructor's, do nothing.
  if (auto h = std::exchange(hide_, nullptr)) h();
}
