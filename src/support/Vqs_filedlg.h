#pragma once
// File open and save dialogs. Callers ask through GetOpenFileName / GetSaveFileName; what shows
// them is an installed responder: the program installs one that runs QFileDialog, tests install
// a scripted one that picks a path or cancels.

#include <QString>

#include <functional>

enum TFileDlgOption : unsigned {
  fdFileMustExist = 1u << 0,     // open: only an existing file can be chosen
  fdOverwritePrompt = 1u << 1,   // save: ask before replacing an existing file
  fdHideReadOnly = 1u << 2,      // no read-only box (Qt's dialog has none; kept for callers' clarity)
};
using TFileDlgOptions = unsigned;

enum class TFileDlgKind { Open, Save };

struct TFileDlgRequest {
  TFileDlgKind Kind = TFileDlgKind::Open;
  QString Title;
  // Filter in the classic form "LENZO files|*.ps2|All files|*.*" (description|patterns pairs).
  QString Filter;
  // Appended when the operator types a name without extension (".PS2" or "PS2").
  QString DefaultExt;
  // Where the dialog starts: a folder, or a file (its folder, with its name preselected).
  QString Start;
  TFileDlgOptions Options = 0;
};

using TFileDlgResponder = std::function<QString(const TFileDlgRequest&)>;

// Installs the responder; returns the one it replaces. With none installed every dialog is
// cancelled (empty result).
TFileDlgResponder SetFileDlgResponder(TFileDlgResponder Responder);

// The chosen full path, or empty when the operator cancelled.
QString GetOpenFileName(const QString& Title, const QString& Filter, const QString& DefaultExt,
                        const QString& Start, TFileDlgOptions Options = fdFileMustExist);
QString GetSaveFileName(const QString& Title, const QString& Filter, const QString& DefaultExt,
                        const QString& Start, TFileDlgOptions Options = fdOverwritePrompt);

// "LENZO files|*.ps2|All files|*.*" -> "LENZO files (*.ps2);;All files (*)" for QFileDialog.
// "*.*" becomes "*" so that files without a dot are listed too.
QString FileDlgFilterToQt(const QString& Filter);
