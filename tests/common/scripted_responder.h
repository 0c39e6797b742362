#pragma once
// Scripted answers for the program's dialogs. A test lists the message boxes, prompts and file
// dialogs it expects, in order, with their answers; the responder answers them as they come.
// A dialog nobody expected, or one with other text, fails the current test with its text;
// expectations still waiting when the responder goes out of scope fail it too.
// RAII: installs itself on construction and puts the previous responders back on destruction.

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/Vqs_filedlg.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_prompt.h"

class TScriptedResponder {
 public:
  enum class TDialog { Message, Prompt, OpenFile, SaveFile };

  struct TExpectation {
    TDialog Dialog = TDialog::Message;
    QString Text;                    // message text, prompt text, or file dialog title
    int Answer = mrOk;               // modal result given back (message, prompt)
    QString AnswerText;              // prompt: text typed; file dialogs: the path (empty = Cancel)
    std::optional<TMsgDlgType> Kind;
    std::optional<TMsgDlgButtons> Buttons;
    std::function<void()> OnShow;    // runs while the dialog is "open", before it is answered
    bool TextIsPrefix = false;       // the shown text only has to start with Text

    TExpectation& WithKind(TMsgDlgType K) { Kind = K; return *this; }
    TExpectation& WithButtons(TMsgDlgButtons B) { Buttons = B; return *this; }
    TExpectation& Then(std::function<void()> F) { OnShow = std::move(F); return *this; }
    // For a text whose end the test cannot know (a pseudo-terminal's name, say).
    TExpectation& StartingWith() { TextIsPrefix = true; return *this; }
  };

  struct TNotice {
    QString Title;
    QString Message;
    bool Open = true;
  };

  TScriptedResponder();
  ~TScriptedResponder();
  TScriptedResponder(const TScriptedResponder&) = delete;
  TScriptedResponder& operator=(const TScriptedResponder&) = delete;

  // A message box with exactly this text, answered with Answer (mrOk, mrYes...).
  TExpectation& Expect(const QString& Text, int Answer);
  TExpectation& Expect(const QString& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, int Answer);
  // A prompt with this prompt text, answered OK with Answer typed in, or cancelled.
  TExpectation& ExpectPrompt(const QString& Prompt, const QString& Answer);
  TExpectation& ExpectPromptCancel(const QString& Prompt);
  // A file dialog with this title, answered with Path (empty = Cancel).
  TExpectation& ExpectOpenFile(const QString& Title, const QString& Path);
  TExpectation& ExpectSaveFile(const QString& Title, const QString& Path);

  // Everything shown so far, expected or not.
  const std::vector<TMessageRequest>& Shown() const;
  const std::vector<TPromptRequest>& Prompts() const;
  const std::vector<TFileDlgRequest>& FileDialogs() const;
  // Busy notices (TBusyNotice) shown so far; Open while the notice is up.
  const std::vector<TNotice>& Notices() const;
  // Expectations not yet met.
  int Pending() const;
  // Fails the test for every expectation still waiting, and forgets them.
  void VerifyAndClear();

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};
