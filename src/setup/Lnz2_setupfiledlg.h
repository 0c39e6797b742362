#pragma once
// The open and save dialogs of the setup dialog, behind one replaceable function so tests (and
// a later program-wide file dialog service) can answer them without a modal window.

#include <QString>

#include <functional>

class QWidget;

struct TSetupFileDialogRequest {
  QWidget* Parent = nullptr;
  bool Save = false;          // save dialog (asks before overwriting) or open dialog (file must exist)
  QString Title;
  QString Filter;             // Qt form: "LENZO files (*.ps2 *.PS2);;All files (*)"
  QString DefaultSuffix;      // without the dot
  QString InitialFolder;
  QString InitialFileName;    // name only, in InitialFolder
};

// Returns the chosen file's name, or an empty text when cancelled.
using TSetupFileDialog = std::function<QString(const TSetupFileDialogRequest&)>;

// Installs Dialog (an empty function restores the standard file dialogs); returns the one it replaces.
TSetupFileDialog SetSetupFileDialog(TSetupFileDialog Dialog);
QString RunSetupFileDialog(const TSetupFileDialogRequest& Request);
