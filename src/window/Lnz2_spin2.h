#pragma once
// One digit of a current spinner: the digit itself with a "+" button above and a "-" button
// below. A click adds or removes StepSize counts of the owning spinner, five times that with
// Shift held.

#include <QPushButton>
#include <QWidget>

class TLnz2Spinner;
class TLnz2DigitDisplay;

// A step button that remembers the keyboard modifiers of the click that released it.
class TLnz2StepButton : public QPushButton {
  Q_OBJECT
 public:
  TLnz2StepButton(const QString& Text, int Tag, QWidget* Parent);
  int Tag() const { return tag_; }
  Qt::KeyboardModifiers ClickModifiers() const { return mods_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int tag_;
  Qt::KeyboardModifiers mods_;
};

class TLnz2Spin2 : public QWidget {
  Q_OBJECT
 public:
  static constexpr int FrameWidth = 46;
  static constexpr int FrameHeight = 110;
  // Where the digit face sits inside the frame (the sign and point panels line up with it).
  static constexpr int FaceTop = 33;
  static constexpr int FaceHeight = 44;

  TLnz2Spin2(TLnz2Spinner* Spinner, QWidget* Parent);

  double StepSize() const { return stepSize_; }
  void SetStepSize(double x);
  bool Locked() const { return locked_; }
  void SetLocked(bool b);

  TLnz2DigitDisplay* vi;
  TLnz2StepButton* bnUp;
  TLnz2StepButton* bnDn;

 protected:
  // A focused digit steps with the arrow keys (Up adds, Down subtracts, Shift five units).
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void bnUpMouseUp(TLnz2StepButton* Button);

  TLnz2Spinner* spinner_;
  double stepSize_ = 1;
  bool locked_ = false;
};
