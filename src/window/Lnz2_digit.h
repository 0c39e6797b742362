#pragma once
// Instrument figures: a panel with a short text (sign, decimal point) and the one-digit display
// built on it, both in large figures on a coloured face.

#include <QColor>
#include <QWidget>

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

// A one-digit display: a panel whose text is one integer. A value above 9 is shown whole (the
// figures shrink to fit), as a spinner's leading digit may show 10 or more.
class TLnz2DigitDisplay : public TLnz2GlyphPanel {
  Q_OBJECT
 public:
  explicit TLnz2DigitDisplay(QWidget* Parent = nullptr);

  int Value() const { return value_; }
  void SetValue(int Value);

 private:
  int value_ = 0;
};

// The bold face used by every instrument figure of the program.
QFont InstrumentFont(int Pixels, bool Bold = true);
