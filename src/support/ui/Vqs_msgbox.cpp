/*
 * Implements the program's dialog responders with Qt widgets. ExecMessageBox turns a
 * TMessageRequest into a modal QMessageBox, and the file-dialog responder turns a TFileDlgRequest
 * into a modal QFileDialog. InstallDialogResponders registers both, together with the prompt
 * dialog, the notice presenter and the help viewer. Each dialog is parented to the active window
 * and returns its answer as a modal result or a path.
 */
#include "support/ui/Vqs_msgbox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

#include "support/Vqs_filedlg.h"
#include "support/Vqs_sysutil.h"
#include "support/ui/Vqs_announcer.h"
#include "support/ui/Vqs_helpview.h"
#include "support/ui/Vqs_promptdlg.h"

namespace {

// Maps one bit of a button set to its button's caption and modal result; "&" marks the keyboard
// accelerator.
struct TButtonDef {
  TMsgDlgBtn Bit;
  const char* Caption;
  int Result;
};

// The order in which the buttons of a set are shown.
const TButtonDef kButtons[] = {
    {mbYes, "&Yes", mrYes},          {mbNo, "&No", mrNo},
    {mbOK, "OK", mrOk},              {mbCancel, "Cancel", mrCancel},
    {mbAbort, "&Abort", mrAbort},    {mbRetry, "&Retry", mrRetry},
    {mbIgnore, "&Ignore", mrIgnore}, {mbAll, "&All", mrAll},
    {mbNoToAll, "N&o to All", mrNoToAll}, {mbYesToAll, "Yes to &All", mrYesToAll},
    {mbHelp, "&Help", mrHelp},       {mbClose, "&Close", mrClose},
};

}  // namespace

int ExecMessageBox(const TMessageRequest& Request) {
  QMessageBox box(QApplication::activeWindow());
  switch (Request.Kind) {
    case mtWarning: box.setIcon(QMessageBox::Warning); box.setWindowTitle("Warning"); break;
    case mtError: box.setIcon(QMessageBox::Critical); box.setWindowTitle("Error"); break;
    case mtInformation: box.setIcon(QMessageBox::Information); box.setWindowTitle("Information"); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle("Confirm"); break;
    default: box.setIcon(QMessageBox::NoIcon); box.setWindowTitle(QApplication::applicationName()); break;
  }
  box.setTextFormat(Qt::PlainText);
  box.setText(Request.Text);

  // All buttons share one role so that the button box keeps them in the set's order.
  TMsgDlgButtons set = Request.Buttons;
  // An empty set still gets an OK button, so the box can always be dismissed.
  if (set == 0) set = mbOK;  // a box must be closable
  QHash<QAbstractButton*, int> results;
  QHash<int, QPushButton*> byResult;
  // Buttons are added in table order, skipping bits outside the set. The results map reads the
  // pressed button back after exec, and byResult finds the buttons for the default and escape
  // choices.
  for (const TButtonDef& d : kButtons) {
    if (!(set & d.Bit)) continue;
    QPushButton* b = box.addButton(QString::fromLatin1(d.Caption), QMessageBox::ActionRole);
    // Names each button after its result; for example, the OK button is "bn1" because mrOk is 1.
    b->setObjectName(QString::fromLatin1("bn%1").arg(d.Result));
    results.insert(b, d.Result);
    byResult.insert(d.Result, b);
  }
  // The default is the first button present among OK, Yes and Retry. For Yes|No|Cancel, Yes
  // becomes the default and Cancel the escape button.
  for (int r : {mrOk, mrYes, mrRetry}) {
    if (byResult.contains(r)) {
      box.setDefaultButton(byResult[r]);
      break;
    }
  }
  // Escape goes to the first button present among Cancel, No, Close, OK and Abort.
  for (int r : {mrCancel, mrNo, mrClose, mrOk, mrAbort}) {
    if (byResult.contains(r)) {
      box.setEscapeButton(byResult[r]);
      break;
    }
  }
  box.exec();
  // A clicked button that is not in the map, or no button at all, counts as mrCancel.
  const int result = results.value(box.clickedButton(), mrCancel);
  // Help also closes the box and is returned to the caller; the help topic opens only when the
  // request names a nonzero context.
  if (result == mrHelp && Request.HelpContext != 0) ShowHelp(Request.HelpContext);
  return result;
}

void InstallMessageBoxResponder() { SetMessageResponder(&ExecMessageBox); }

void InstallFileDialogResponder() {
  SetFileDlgResponder([](const TFileDlgRequest& r) -> QString {
    QFileDialog dlg(QApplication::activeWindow(), r.Title);
    const bool save = r.Kind == TFileDlgKind::Save;
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only open dialogs with fdFileMustExist require an existing file; save dialogs accept any
    // name.
    dlg.setFileMode(!save && (r.Options & fdFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // QFileDialog confirms overwriting by default, so the prompt is turned off unless
    // fdOverwritePrompt asks for it.
    if (save && !(r.Options & fdOverwritePrompt)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // FileDlgFilterToQt yields Qt filters joined by ";;", which are split into the list
    // setNameFilters takes.
    if (!r.Filter.isEmpty()) dlg.setNameFilters(FileDlgFilterToQt(r.Filter).split(";;"));
    QString ext = r.DefaultExt;
    while (ext.startsWith('.')) ext.remove(0, 1);
    dlg.setDefaultSuffix(ext);
    // Start may name a folder, or a file whose folder is opened and whose name is preselected.
    if (!r.Start.isEmpty()) {
      const QFileInfo fi(r.Start);
      if (fi.isDir()) {
        dlg.setDirectory(r.Start);
      } else {
        dlg.setDirectory(fi.absolutePath());
        dlg.selectFile(fi.fileName());
      }
    }
    // Cancelling returns an empty string; otherwise the first selected path is returned.
    if (dlg.exec() != QDialog::Accepted) return QString();
    return dlg.selectedFiles().value(0);
  });
}

void InstallDialogResponders() {
  InstallMessageBoxResponder();
  InstallFileDialogResponder();
  InstallPromptResponder();
  InstallNoticePresenter();
  InstallHelpViewer();
}
