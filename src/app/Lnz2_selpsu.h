#pragma once
// "Select hardware options": asks which device families this installation drives and whether
// the virtual supply is offered, and writes the options file on OK. Shown at start-up while no
// family is enabled. Results: mrOk after OK, mrClose when the operator chose to end the program,
// 0 when the dialog was closed with its close box or Escape (nothing stored, the program runs on).

#include "app/Lnz2_options.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

class TLnz2SelPsu : public QDialog {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 200;

  // Options: the program's copy, updated on OK; OptionsFile: where OK writes them.
  TLnz2SelPsu(QWidget* Owner, THardwareOptions& Options, const QString& OptionsFile);

  QLabel* Label1 = nullptr;
  QListWidget* clb = nullptr;
  QCheckBox* cbVirt = nullptr;
  QPushButton* bnOk = nullptr;
  QPushButton* bnHelp = nullptr;

  void bnOkClick();
  void bnHelpClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormCreate();

  THardwareOptions& FOptions;
  QString FOptionsFile;
};
