/*
 * Builds the remote-access dialog from the stored options and a state line, and Options reads the
 * entries back with the address trimmed. OK accepts only when RemoteAddressProblem finds nothing
 * in the address; otherwise it shows the problem and puts the focus back on the address. Cancel
 * rejects, and both the Help button and F1 open help at HelpContext.
 */
#include "remote/ui/Lnz2_remotedlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "support/Vqs_msgdlg.h"
#include "support/Vqs_sysutil.h"

TLnz2RemoteDlg::TLnz2RemoteDlg(QWidget* Owner, const TRemoteOptions& Options, const QString& State) : QDialog(Owner) {
  setObjectName(QStringLiteral("Lnz2RemoteDlg"));
  setWindowTitle(QStringLiteral("Remote access"));
  auto* column = new QVBoxLayout(this);

  cbOn = new QCheckBox(QStringLiteral("Serve the controllers to Tango clients"), this);
  cbOn->setObjectName(QStringLiteral("cbOn"));
  cbOn->setChecked(Options.Enabled);
  column->addWidget(cbOn);

  auto* form = new QFormLayout();
  edAddress = new QLineEdit(Options.Address, this);
  edAddress->setObjectName(QStringLiteral("edAddress"));
  edAddress->setToolTip(QStringLiteral("127.0.0.1 serves this computer only; the address of a network card serves that "
                                       "network"));
  form->addRow(QStringLiteral("Address"), edAddress);
  edPort = new QSpinBox(this);
  edPort->setObjectName(QStringLiteral("edPort"));
  // The spinner allows only 1 to 65535, the range of a TCP port; a stored value outside it is
  // pulled to the nearer end.
  edPort->setRange(1, 65535);
  edPort->setValue(Options.Port);
  form->addRow(QStringLiteral("Port"), edPort);
  column->addLayout(form);

  auto* note = new QLabel(QStringLiteral("Each controller is the device lenzo2/ctrl/<n> (n = 1 for the first). Writes "
                                         "need \"Allow remote writes\" in the controller's window and \"Computer\" "
                                         "control."),
                          this);
  note->setWordWrap(true);
  column->addWidget(note);
  lbState = new QLabel(State, this);
  lbState->setObjectName(QStringLiteral("lbState"));
  lbState->setWordWrap(true);
  // Selectable, so the operator can copy the client address shown in the state line.
  lbState->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(lbState);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  bnOk = new QPushButton(QStringLiteral("OK"), this);
  bnOk->setObjectName(QStringLiteral("bnOk"));
  bnOk->setDefault(true);
  bnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  bnCancel->setObjectName(QStringLiteral("bnCancel"));
  bnHelp = new QPushButton(QStringLiteral("Help"), this);
  bnHelp->setObjectName(QStringLiteral("bnHelp"));
  for (QPushButton* b : {bnOk, bnCancel, bnHelp}) buttons->addWidget(b);
  column->addLayout(buttons);
  connect(bnOk, &QPushButton::clicked, this, &TLnz2RemoteDlg::bnOkClick);
  connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(bnHelp, &QPushButton::clicked, this, [] { ShowHelp(HelpContext); });
  setMinimumWidth(520);
}

TRemoteOptions TLnz2RemoteDlg::Options() const {
  TRemoteOptions o;
  o.Enabled = cbOn->isChecked();
  // Trimmed the same way as in bnOkClick, so the address that was checked is the one handed back.
  o.Address = edAddress->text().trimmed();
  o.Port = edPort->value();
  return o;
}

void TLnz2RemoteDlg::bnOkClick() {
  // Returning without accept keeps the dialog open with the entries as typed.
  const QString problem = RemoteAddressProblem(edAddress->text().trimmed());
  if (!problem.isEmpty()) {
    ShowMessageDlg(QStringLiteral("The address ") + problem + QStringLiteral("."), mtError, mbOK, 0);
    edAddress->setFocus();
    return;
  }
  accept();
}

void TLnz2RemoteDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(HelpContext);
    return;
  }
  // Every other key goes to QDialog, so Escape and Enter keep their usual effect.
  QDialog::keyPressEvent(e);
}
