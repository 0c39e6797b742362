#pragma once
// The memory filter: a date range and a text the item names must contain. "OK" copies the
// settings back to the memory; closing by the title bar changes nothing. The check box shows all
// items when ticked (the filter is off then), as its caption says.

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TLnz2MemStore;

class TLnz2MemFilt : public QDialog {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 150;

  TLnz2MemFilt(QWidget* Owner, TLnz2MemStore& Memory);

  void Button1Click();

  QCheckBox* cbOn;
  QGroupBox* GroupBox1;
  QDateEdit* dtFrom;
  QDateEdit* dtTo;
  QLineEdit* edFlt;
  QPushButton* Button1;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TLnz2MemStore& memory_;
};
