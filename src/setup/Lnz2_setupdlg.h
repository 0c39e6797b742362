#pragma once
// Edits one controller definition: names, family, connection, limits and options. The dialog
// works on its own copy and writes it to the caller's definition only on OK.

#include "control/Lnz2_ctrldef.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QGroupBox;
class QPushButton;
class TSetupNumEdit;
class TSetupPageControl;
class TSetupPortBox;
class TSetupRadioGroup;

struct TSetupDlgOptions {
  // The hardware options: which family pages are offered and whether the virtual connection is.
  bool FamilyEnabled[FamilyCount] = {true, true, true};
  bool VirtualOption = false;
  // Where the setup file dialogs start when the definition names no setup file yet.
  QString SettingsFolder;
  // Opens the connection test for link 0 or 1 on the working record (modal, Owner = the
  // dialog). While it is empty the "Test connection" buttons stay hidden.
  std::function<void(QWidget* Owner, int Link, TCtrlDef& Working)> TestConnection;
};

class TLnz2SetupDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 110;

  // Copies Definition into the working record and remembers it for OK. The caller sets the
  // caption ("Define " / "Edit " + description) and shows the dialog modally.
  TLnz2SetupDlg(QWidget* Owner, TCtrlDef& Definition, const TSetupDlgOptions& Options);

  // Fills the controls from the working record.
  void ShowDefinition();
  // Checks the controls (asking where needed) and stores them into the working record; false
  // leaves the record and the controls as they were.
  bool ReadDefinition();
  // Why a definition read from the fields cannot be taken (empty when it can).
  QString Refusal(const TCtrlDef& d) const;
  // Shows and hides the controls of the family whose page is selected.
  void ShowFamilyLayout();

  const TCtrlDef& Working() const { return m_work; }

  // Handlers.
  void Button1Click();        // OK
  void bnTestClick(int Tag);  // 0 bnTest, 1 bnTest2
  void pcTypeChange();
  void bnLoadClick();
  void bnSaveClick();
  void FormHelp();  // F1: help topic 110

  // Controls.
  QLineEdit* edDescr;
  QLineEdit* edPS1;
  QLineEdit* edPS2;
  QGroupBox* GroupBox1;
  TSetupPageControl* pcConn;
  QWidget* TabSheet5;
  QWidget* TabSheet6;
  QWidget* TabSheet1;
  TSetupPortBox* edCOM;
  TSetupPortBox* edCOM2;
  TSetupNumEdit* edBaud;
  TSetupNumEdit* edBaud2;
  QLabel* lbP1;
  QLabel* lbP2;
  TSetupRadioGroup* rgListen;
  QLineEdit* edIP;
  TSetupNumEdit* edPort;
  QLabel* Label12;
  TSetupNumEdit* edDelay;
  QPushButton* bnTest;
  QPushButton* bnTest2;
  QGroupBox* GroupBox2;
  TSetupPageControl* pcType;
  QWidget* tbQX405;
  QWidget* tbBruker;
  QWidget* tbHeinz;
  QGroupBox* GroupBox4;
  TSetupNumEdit* edImin;
  TSetupNumEdit* edImax;
  QGroupBox* gbReg;
  TSetupNumEdit* eddwMin;
  TSetupNumEdit* eddwMax;
  QGroupBox* gbSlew;
  TSetupNumEdit* edSl0;
  TSetupNumEdit* edSl1;
  TSetupNumEdit* edSl2;
  QLabel* Label2;
  QLabel* Label5;
  QGroupBox* gbVlim;
  TSetupNumEdit* edVlim;
  TSetupRadioGroup* rgCurrent;
  QGroupBox* GroupBox7;
  QListWidget* cbOption;
  QGroupBox* GroupBox3;
  TSetupNumEdit* edRefresh1;
  TSetupNumEdit* edRefresh2;
  QPushButton* bnLoad;
  QPushButton* bnSave;
  QPushButton* Button1;
  QPushButton* Button2;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void BuildForm();
  void SelectPagesOfRecord();
  QString ChooseSetupFile(bool Save);

  TCtrlDef m_work;
  TCtrlDef& m_caller;
  TSetupDlgOptions m_options;
  QString m_ofdFolder;
  QString m_sfdFolder;
};
