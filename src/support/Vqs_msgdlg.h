#pragma once
// The program's one modal message dialog. Callers state a message as (text, kind, buttons) and
// get the pressed button back. What shows it is an installed responder: the program installs a
// QMessageBox responder, tests install a scripted one.

#include <QString>

#include <functional>

enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button set: bit 0..11 in this order.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
  mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9, mbHelp = 1u << 10, mbClose = 1u << 11,
};
using TMsgDlgButtons = unsigned;

// Modal results.
enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14,
};

struct TMessageRequest {
  QString Text;
  TMsgDlgType Kind;
  TMsgDlgButtons Buttons;
  int HelpContext;
};

using TMessageResponder = std::function<int(const TMessageRequest&)>;

// Installs the responder; returns the one it replaces. With none installed every box answers
// Cancel (a library without a GUI never blocks on a dialog).
TMessageResponder SetMessageResponder(TMessageResponder responder);

int ShowMessageDlg(const QString& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, int HelpContext = 0);
