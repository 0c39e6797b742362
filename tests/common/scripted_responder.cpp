/*
 * Installs hooks for message boxes, prompts, file dialogs and busy notices while the responder
 * lives. Each hook records what it was asked and takes the next expectation from one shared,
 * ordered queue in TState. A mismatch is reported with ADD_FAILURE, so the test goes on running.
 * The hooks hold only a weak_ptr to the state, so a hook called after the responder is gone
 * answers with cancel or empty and touches nothing. The destructor restores the previous hooks
 * before it reports the expectations still waiting.
 */
#include "common/scripted_responder.h"

#include <gtest/gtest.h>

#include "support/Vqs_notice.h"

namespace {
const char* DialogName(TScriptedResponder::TDialog D) {
  switch (D) {
    case TScriptedResponder::TDialog::Message: return "message box";
    case TScriptedResponder::TDialog::Prompt: return "prompt";
    case TScriptedResponder::TDialog::OpenFile: return "open-file dialog";
    case TScriptedResponder::TDialog::SaveFile: return "save-file dialog";
  }
  // This is reached only for a value outside the four named dialogs.
  return "dialog";
}
}  // namespace

struct TScriptedResponder::TState {
  std::deque<TExpectation> Expected;
  std::vector<TMessageRequest> Shown;
  std::vector<TPromptRequest> Prompts;
  std::vector<TFileDlgRequest> FileDialogs;
  std::vector<TNotice> Notices;
  TMessageResponder PreviousMessage;
  TPromptResponder PreviousPrompt;
  TFileDlgResponder PreviousFile;
  TNoticePresenter PreviousNotice;

  // The next expectation when it is for this kind of dialog and this text; fails the test
  // otherwise. A dialog of the right kind with other text still uses up the expectation.
  std::optional<TExpectation> Take(TDialog Dialog, const QString& Text) {
    // A dialog of the wrong kind fails the test but leaves the expectation queued, so a later
    // dialog of the right kind can still meet it.
    if (Expected.empty() || Expected.front().Dialog != Dialog) {
      std::string why = Expected.empty()
                            ? std::string("nothing more was expected")
                            : std::string("expected next: ") + DialogName(Expected.front().Dialog) + " \"" +
                                  Expected.front().Text.toStdString() + "\"";
      ADD_FAILURE() << "Unexpected " << DialogName(Dialog) << ": \"" << Text.toStdString() << "\" (" << why << ")";
      return std::nullopt;
    }
    TExpectation e = Expected.front();
    Expected.pop_front();
    // With StartingWith the shown text only has to begin with Text; otherwise it must be equal.
    if (e.TextIsPrefix ? !Text.startsWith(e.Text) : e.Text != Text)
      ADD_FAILURE() << DialogName(Dialog) << " \"" << Text.toStdString() << "\" shown where \""
                    << e.Text.toStdString() << "\" was expected";
    // OnShow runs before the answer goes back, while the code that showed the dialog is still
    // waiting for it.
    if (e.OnShow) e.OnShow();
    return e;
  }
};

TScriptedResponder::TScriptedResponder() : state_(std::make_shared<TState>()) {
  std::weak_ptr<TState> w = state_;
  state_->PreviousMessage = SetMessageResponder([w](const TMessageRequest& r) -> int {
    auto s = w.lock();
    // The state is gone once the responder is destroyed; the dialog is then cancelled.
    if (!s) return mrCancel;
    s->Shown.push_back(r);
    auto e = s->Take(TDialog::Message, r.Text);
    if (!e) return mrCancel;
    // Kind and buttons are checked only when the expectation sets them. A mismatch fails the test,
    // but the scripted answer is still returned.
    if (e->Kind && *e->Kind != r.Kind)
      ADD_FAILURE() << "Message box \"" << r.Text.toStdString() << "\" has kind " << r.Kind << ", expected "
                    << *e->Kind;
    if (e->Buttons && *e->Buttons != r.Buttons)
      ADD_FAILURE() << "Message box \"" << r.Text.toStdString() << "\" has buttons 0x" << std::hex << r.Buttons
                    << ", expected 0x" << *e->Buttons << std::dec;
    return e->Answer;
  });
  state_->PreviousPrompt = SetPromptResponder([w](const TPromptRequest& r) -> TPromptAnswer {
    auto s = w.lock();
    if (!s) return {};
    s->Prompts.push_back(r);
    auto e = s->Take(TDialog::Prompt, r.Prompt);
    if (!e) return TPromptAnswer{mrCancel, r.Input};
    // Only an OK answer puts AnswerText in; a cancel hands back the prompt's own input unchanged.
    return TPromptAnswer{e->Answer, e->Answer == mrOk ? e->AnswerText : r.Input};
  });
  state_->PreviousFile = SetFileDlgResponder([w](const TFileDlgRequest& r) -> QString {
    auto s = w.lock();
    if (!s) return {};
    s->FileDialogs.push_back(r);
    auto e = s->Take(r.Kind == TFileDlgKind::Open ? TDialog::OpenFile : TDialog::SaveFile, r.Title);
    // An unmatched file dialog gets an empty path, which the header defines as Cancel.
    return e ? e->AnswerText : QString();
  });
  state_->PreviousNotice = SetNoticePresenter([w](const QString& Title, const QString& Message) -> std::function<void()> {
    auto s = w.lock();
    if (!s) return {};
    s->Notices.push_back(TNotice{Title, Message, true});
    // An index is captured rather than a pointer, because later notices may move the vector. The
    // returned closer does nothing once the responder is gone.
    const size_t index = s->Notices.size() - 1;
    return [w, index] {
      if (auto s2 = w.lock()) s2->Notices[index].Open = false;
    };
  });
}

TScriptedResponder::~TScriptedResponder() {
  SetMessageResponder(std::move(state_->PreviousMessage));
  SetPromptResponder(std::move(state_->PreviousPrompt));
  SetFileDlgResponder(std::move(state_->PreviousFile));
  SetNoticePresenter(std::move(state_->PreviousNotice));
  // The hooks are put back first, so no dialog reaches this state while the leftovers are
  // reported.
  VerifyAndClear();
}

TScriptedResponder::TExpectation& TScriptedResponder::Expect(const QString& Text, int Answer) {
  TExpectation e;
  e.Dialog = TDialog::Message;
  e.Text = Text;
  e.Answer = Answer;
  state_->Expected.push_back(std::move(e));
  // Adding to a deque keeps references to its elements valid, so chained With... calls change the
  // queued entry until it is taken.
  return state_->Expected.back();
}

TScriptedResponder::TExpectation& TScriptedResponder::Expect(const QString& Text, TMsgDlgType Kind,
                                                             TMsgDlgButtons Buttons, int Answer) {
  return Expect(Text, Answer).WithKind(Kind).WithButtons(Buttons);
}

TScriptedResponder::TExpectation& TScriptedResponder::ExpectPrompt(const QString& Prompt, const QString& Answer) {
  TExpectation e;
  e.Dialog = TDialog::Prompt;
  e.Text = Prompt;
  e.Answer = mrOk;
  e.AnswerText = Answer;
  state_->Expected.push_back(std::move(e));
  return state_->Expected.back();
}

TScriptedResponder::TExpectation& TScriptedResponder::ExpectPromptCancel(const QString& Prompt) {
  TExpectation& e = ExpectPrompt(Prompt, QString());
  // The entry is built as an OK prompt and then switched to cancel; its answer text stays empty.
  e.Answer = mrCancel;
  return e;
}

TScriptedResponder::TExpectation& TScriptedResponder::ExpectOpenFile(const QString& Title, const QString& Path) {
  TExpectation e;
  e.Dialog = TDialog::OpenFile;
  e.Text = Title;
  e.AnswerText = Path;
  state_->Expected.push_back(std::move(e));
  return state_->Expected.back();
}

TScriptedResponder::TExpectation& TScriptedResponder::ExpectSaveFile(const QString& Title, const QString& Path) {
  TExpectation& e = ExpectOpenFile(Title, Path);
  // The entry is built as an open-file dialog and then switched to save; Answer keeps its default,
  // which file dialogs do not use.
  e.Dialog = TDialog::SaveFile;
  return e;
}

const std::vector<TMessageRequest>& TScriptedResponder::Shown() const { return state_->Shown; }
const std::vector<TPromptRequest>& TScriptedResponder::Prompts() const { return state_->Prompts; }
const std::vector<TFileDlgRequest>& TScriptedResponder::FileDialogs() const { return state_->FileDialogs; }
const std::vector<TScriptedResponder::TNotice>& TScriptedResponder::Notices() const { return state_->Notices; }
int TScriptedResponder::Pending() const { return static_cast<int>(state_->Expected.size()); }

void TScriptedResponder::VerifyAndClear() {
  for (const TExpectation& e : state_->Expected)
    ADD_FAILURE() << "Expected " << DialogName(e.Dialog) << " \"" << e.Text.toStdString() << "\" was never shown";
  // Clearing keeps the destructor from reporting the same expectations a second time.
  state_->Expected.clear();
}
