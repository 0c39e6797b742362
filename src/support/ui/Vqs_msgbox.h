#pragma once
// The program's dialog responders: what ShowMessageDlg, ShowPromptDlg, GetOpenFileName /
// GetSaveFileName, TBusyNotice and ShowHelp show when the program runs with its windows.

#include "support/Vqs_msgdlg.h"

class QMessageBox;

// ShowMessageDlg -> a modal QMessageBox: icon and caption by kind ("Warning", "Error",
// "Information", "Confirm"), the set's buttons in the fixed order Yes, No, OK, Cancel, Abort,
// Retry, Ignore, All, No to All, Yes to All, Help, Close; the pressed button as modal result.
void InstallMessageBoxResponder();
// GetOpenFileName / GetSaveFileName -> QFileDialog.
void InstallFileDialogResponder();
// Everything above plus the prompt dialog, the announcer and the help window.
void InstallDialogResponders();

// Runs the message box for one request (what the installed responder does).
int ExecMessageBox(const TMessageRequest& Request);
