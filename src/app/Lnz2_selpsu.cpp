/*
 * Builds the hardware options dialog in code and fills its checkable list from the options passed
 * in. On OK it copies the checks back into those options and writes the file. The list holds one
 * item per family in family order, so an item's row index is its family index. With no box
 * checked, OK asks Retry or Close and stores nothing.
 */
#include "app/Lnz2_selpsu.h"

#include "support/Vqs_msgdlg.h"
#include "support/Vqs_sysutil.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

TLnz2SelPsu::TLnz2SelPsu(QWidget* Owner, THardwareOptions& Options, const QString& OptionsFile)
    : QDialog(Owner), FOptions(Options), FOptionsFile(OptionsFile) {
  setObjectName("Lnz2SelPsu");
  setWindowTitle("Select hardware options");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  Label1 = new QLabel("Power supply", this);
  Label1->setObjectName("Label1");
  clb = new QListWidget(this);
  clb->setObjectName("clb");
  cbVirt = new QCheckBox("Virtual hardware option (for demo and test)", this);
  cbVirt->setObjectName("cbVirt");
  bnOk = new QPushButton("OK", this);
  bnOk->setObjectName("bnOk");
  bnOk->setDefault(true);
  bnHelp = new QPushButton("Help", this);
  bnHelp->setObjectName("bnHelp");
  bnHelp->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bnOk);
  buttons->addWidget(bnHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(clb);
  layout->addWidget(cbVirt);
  layout->addSpacing(6);
  layout->addLayout(buttons);

  connect(bnOk, &QPushButton::clicked, this, &TLnz2SelPsu::bnOkClick);
  connect(bnHelp, &QPushButton::clicked, this, &TLnz2SelPsu::bnHelpClick);
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, &TLnz2SelPsu::bnHelpClick);

  // This must run before the sizing below, which measures the rows of the filled list.
  FormCreate();

  // Tall enough for every family without scrolling; the frame does not resize.
  const int rows = clb->count();
  // The height comes from the row count: for example, 3 rows of 20 pixels with a 1-pixel frame
  // give 3*20+2+4 = 66.
  clb->setFixedHeight(rows * clb->sizeHintForRow(0) + 2 * clb->frameWidth() + 4);
  clb->setMinimumWidth(clb->sizeHintForColumn(0) + 2 * clb->frameWidth() + 16);
  // The dialog takes its layout's size and cannot be resized by the operator.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TLnz2SelPsu::FormCreate() {
  clb->clear();
  for (int i = 0; i < FamilyCount; ++i) {
    auto* item = new QListWidgetItem(QString::fromLatin1(FamilyName[i]), clb);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(FOptions.FamilyEnabled[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  }
  cbVirt->setChecked(FOptions.VirtualOption);
}

void TLnz2SelPsu::bnOkClick() {
  int checked = 0;
  // Only the list is counted: checking only the virtual option still counts as nothing enabled.
  for (int i = 0; i < clb->count(); ++i) checked += clb->item(i)->checkState() == Qt::Checked ? 1 : 0;
  if (checked == 0) {
    const int r = ShowMessageDlg(
        "No supplies enabled.  Click Retry to try again, Close to exit and close the program,",
        mtConfirmation, mbRetry | mbClose, 0);
    // Retry leaves the dialog open with the checks as they were.
    if (r == mrRetry) return;
    // Close ends the dialog with mrClose; FOptions and the file are left untouched.
    done(mrClose);
    return;
  }
  // Both counts bound the loop, so a list shorter than FamilyCount leaves the remaining families
  // as they were.
  for (int i = 0; i < FamilyCount && i < clb->count(); ++i)
    FOptions.FamilyEnabled[static_cast<size_t>(i)] = clb->item(i)->checkState() == Qt::Checked;
  FOptions.VirtualOption = cbVirt->isChecked();
  // A file that cannot be written is not reported: the choice holds for this run.
  WriteHardwareOptions(FOptionsFile, FOptions);
  done(mrOk);
}

void TLnz2SelPsu::bnHelpClick() { ShowHelp(HelpContext, QString()); }

// The base class runs first; then the frame is centred on the primary screen's available area each
// time the dialog is shown. With no screen it stays where Qt placed it.
void TLnz2SelPsu::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}
