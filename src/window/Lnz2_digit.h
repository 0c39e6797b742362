#pragma once
// A one-digit display: one integer in large figures on a coloured face. A value above 9 is shown
// whole (the figures shrink to fit), as a spinner's leading digit may show 10 or more.

#include <QColor>
#include <QWidget>

class TLnz2DigitDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit TLnz2DigitDisplay(QWidget* Parent = nullptr);

  int Value() const { return value_; }
  void SetValue(int Value);
  QColor FaceColor() const { return face_; }
  void SetFaceColor(const QColor& Color);
  QColor FigureColor() const { return figure_; }
  void SetFigureColor(const QColor& Color);
  // Height of the figures in pixels.
  void SetFigurePixels(int Pixels);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int value_ = 0;
  int pixels_ = 34;
  QColor face_{Qt::black};
  QColor figure_{Qt::white};
};

// A small panel showing a short fixed text (sign, decimal point) in the digit display's colours.
class TLnz2GlyphPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TLnz2GlyphPanel(const QString& Text, QWidget* Parent = nullptr);

  QString Text() const { return text_; }
  void SetText(const QString& Text);
  QColor FaceColor() const { return face_; }
  void SetFaceColor(const QColor& Color);
  QColor FigureColor() const { return figure_; }
  void SetFigureColor(const QColor& Color);
  void SetFigurePixels(int Pixels);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  int pixels_ = 34;
  QColor face_{Qt::black};
  QColor figure_{Qt::white};
};

// The bold face used by every instrument figure of the program.
QFont InstrumentFont(int Pixels, bool Bold = true);
