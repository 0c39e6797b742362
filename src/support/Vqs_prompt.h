#pragma once
// One-line text prompt ("Enter name of new memory position"). Callers ask through ShowPromptDlg;
// what shows it is an installed responder: the program installs one that runs TVqsPromptDlg,
// tests install a scripted one that types an answer or presses Cancel.

#include <QString>

#include <functional>

struct TPromptRequest {
  QString Caption;  // window caption
  QString Prompt;   // the question above the edit field
  QString Input;    // the text the edit field starts with
};

struct TPromptAnswer {
  int Result = 2;  // modal result: mrOk or mrCancel
  QString Text;    // the edit field's text when the dialog closed
};

using TPromptResponder = std::function<TPromptAnswer(const TPromptRequest&)>;

// Installs the responder; returns the one it replaces. With none installed every prompt is
// cancelled, so code without a GUI never blocks.
TPromptResponder SetPromptResponder(TPromptResponder Responder);

// Shows the prompt with Text as the starting input. Returns mrOk (Text = the operator's text)
// or mrCancel (Text unchanged).
int ShowPromptDlg(const QString& Caption, const QString& Prompt, QString& Text);
