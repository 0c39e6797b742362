/*
 * Routes every setup file dialog through one replaceable function held in a static, and builds a
 * modal QFileDialog from the request when none is installed. SetSetupFileDialog hands back the
 * function it replaced, so a test can put it back.
 */
#include "setup/Lnz2_setupfiledlg.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace {
TSetupFileDialog& Installed() {
  static TSetupFileDialog d;
  return d;
}

QString StandardDialog(const TSetupFileDialogRequest& r) {
  QFileDialog dlg(r.Parent, r.Title, r.InitialFolder, r.Filter);
  dlg.setAcceptMode(r.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(r.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dlg.setDefaultSuffix(r.DefaultSuffix);
  if (!r.InitialFileName.isEmpty()) dlg.selectFile(r.InitialFileName);
  // Both Cancel and an acceptance with no selection give the empty text that callers read as
  // cancelled.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().constFirst();
}
}  // namespace

TSetupFileDialog SetSetupFileDialog(TSetupFileDialog Dialog) { return std::exchange(Installed(), std::move(Dialog)); }

QString RunSetupFileDialog(const TSetupFileDialogRequest& Request) {
  return Installed() ? Installed()(Request) : StandardDialog(Request);
}
