/*
 * Routes text prompts through one process-wide responder and maps its answer back onto the
 * caller's text.
 */
#include "support/Vqs_prompt.h"

#include <utility>

#include "support/Vqs_msgdlg.h"

namespace {
TPromptResponder& Responder() {
  static TPromptResponder r;
  return r;
}
}  // namespace

TPromptResponder SetPromptResponder(TPromptResponder Responder_) {
  return std::exchange(Responder(), std::move(Responder_));
}

int ShowPromptDlg(const QString& Caption, const QString& Prompt, QString& Text) {
  auto& r = Responder();
  if (!r) return mrCancel;
  const TPromptAnswer a = r(TPromptRequest{Caption, Prompt, Text});
  // Any result other than mrOk, such as mrCancel, leaves Text as it was.
  if (a.Result != mrOk) return a.Result;
  Text = a.Text;
  return mrOk;
}
