/*
 * Routes every message box through one process-wide responder, held in a function-local static and
 * swapped by SetMessageResponder.
 */
#include "support/Vqs_msgdlg.h"

#include <utility>

namespace {
TMessageResponder& Responder() {
  static TMessageResponder r;
  return r;
}
}  // namespace

TMessageResponder SetMessageResponder(TMessageResponder responder) {
  return std::exchange(Responder(), std::move(responder));
}

int ShowMessageDlg(const QString& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, int HelpContext) {
  auto& r = Responder();
  // With no responder installed, the box answers Cancel without blocking.
  if (!r) return mrCancel;
  return r(TMessageRequest{Text, Kind, Buttons, HelpContext});
}
