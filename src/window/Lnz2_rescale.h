#pragma once
// The beam rescale dialog: takes the present beam of a controller window, lets the operator
// enter the new beam, scales both read-back currents by the ratio of magnetic rigidities, checks
// them against the current limits, asks, and hands the new currents and beam to the window.
// In confirmation mode (memory dialog) it only confirms a beam.

#include <QDialog>

#include "control/Lnz2_rigidity.h"

class QGroupBox;
class QPushButton;
class TLnz2NumEdit;
class TLnz2SettingsTarget;

class TLnz2Rescale : public QDialog {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 170;

  // Mode 0: rescale; any other: confirm a beam.
  TLnz2Rescale(TLnz2SettingsTarget& Owner, int Mode);

  TLnz2Beam NewBeam() const;
  // The settings vector of the last successful computation.
  const double* ResultVector() const { return result_; }

  void Button1Click();

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  TLnz2NumEdit* edE0;
  TLnz2NumEdit* edM0;
  TLnz2NumEdit* edQ0;
  TLnz2NumEdit* edE1;
  TLnz2NumEdit* edM1;
  TLnz2NumEdit* edQ1;
  QPushButton* Button1;
  QPushButton* Button2;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FormCreate();

  TLnz2SettingsTarget& owner_;
  int mode_;
  double result_[7] = {0, 0, 0, 0, 0, 0, 0};
};
