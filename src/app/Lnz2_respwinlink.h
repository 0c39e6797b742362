#pragma once
// The controller windows' response window, plugged in by the main window at start-up.

#include <QPointer>

#include <memory>

#include "links/ui/Lnz2_respwin.h"
#include "window/Lnz2_winhooks.h"

// The controller window's hold on its response window. The window may go first (the operator
// closed it, or its owner was destroyed): View and ResponseWidget are then null.
class TLnz2RespWinLink : public TLnz2ResponseLink {
 public:
  explicit TLnz2RespWinLink(TLnz2RespWin* Window) : win_(Window) {}
  ~TLnz2RespWinLink() override { delete win_.data(); }
  TLnz2ResponseView* View() override { return win_.data(); }
  QWidget* ResponseWidget() override { return win_.data(); }

 private:
  QPointer<TLnz2RespWin> win_;
};

// A response window owned by Owner (the controller window), placed beside it.
std::unique_ptr<TLnz2ResponseLink> MakeResponseWindow(QWidget* Owner);
