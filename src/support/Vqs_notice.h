#pragma once
// A non-modal notice shown while the program is busy ("Connecting" / "Please wait..."). Code
// that blocks the user interface holds a TBusyNotice for the busy period; the program installs
// a presenter that shows the announcer window, tests install one that records the notices.

#include <QString>

#include <functional>

// Shows a notice and returns the function that takes it down again.
using TNoticePresenter = std::function<std::function<void()>(const QString& Title, const QString& Message)>;

// Installs the presenter; returns the one it replaces. With none installed a notice shows nothing.
TNoticePresenter SetNoticePresenter(TNoticePresenter Presenter);

class TBusyNotice {
 public:
  TBusyNotice(const QString& Title, const QString& Message);
  ~TBusyNotice();
  TBusyNotice(const TBusyNotice&) = delete;
  TBusyNotice& operator=(const TBusyNotice&) = delete;
  // Takes the notice down before the end of the scope.
  void Close();

 private:
  std::function<void()> hide_;
};
