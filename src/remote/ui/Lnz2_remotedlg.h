#pragma once
// "Remote access": whether the program serves its controllers to the facility's control system
// (Tango clients), and on which address and port. OK checks the entries; the main window then
// stores and applies them.

#include <QDialog>

#include "remote/Lnz2_remoteoptions.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TLnz2RemoteDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 210;

  // State: one line on what the server does now, shown under the entries.
  TLnz2RemoteDlg(QWidget* Owner, const TRemoteOptions& Options, const QString& State);

  // The entries (valid after OK).
  TRemoteOptions Options() const;

  QCheckBox* cbOn = nullptr;
  QLineEdit* edAddress = nullptr;
  QSpinBox* edPort = nullptr;
  QLabel* lbState = nullptr;
  QPushButton* bnOk = nullptr;
  QPushButton* bnCancel = nullptr;
  QPushButton* bnHelp = nullptr;

  void bnOkClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};
