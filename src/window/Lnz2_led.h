#pragma once
// A painted indicator lamp: round, or shaped as a left or right arrow (ramp direction).
// It repaints only when its state or colours change, so a refresh that sets the same state
// every 100 ms costs nothing.

#include <QColor>
#include <QWidget>

class TLnz2Led : public QWidget {
  Q_OBJECT
 public:
  enum TShape { lsRound, lsLeftArrow, lsRightArrow };

  explicit TLnz2Led(QWidget* Parent = nullptr, TShape Shape = lsRound);

  bool IsOn() const { return on_; }
  void SetOn(bool On);
  TShape Shape() const { return shape_; }
  void SetShape(TShape Shape);
  QColor OnColor() const { return onColor_; }
  void SetOnColor(const QColor& Color);
  QColor OffColor() const { return offColor_; }
  void SetOffColor(const QColor& Color);

  QSize sizeHint() const override { return {22, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TShape shape_;
  bool on_ = false;
  QColor onColor_{0, 255, 0};
  QColor offColor_{128, 128, 128};
};
