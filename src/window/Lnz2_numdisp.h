#pragma once
// Numbers shown with a display format ("#0.000": at least one integer figure, three decimals;
// "#0.0000#": four or five decimals; "#0.#": none or one), in the neutral "." convention.
// TLnz2NumDisplay is read-only and painted; TLnz2NumEdit is an edit field with the same format
// and optional limits.

#include <QColor>
#include <QLineEdit>
#include <QWidget>

// Formats Value by a display format made of "#", "0" and "."; text before and after the
// placeholders is kept. Rounds half away from zero and never shows a negative zero.
QString FormatDisplay(const QString& Format, double Value);

class TLnz2NumDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit TLnz2NumDisplay(QWidget* Parent = nullptr);

  double Value() const { return value_; }
  void SetValue(double Value);
  QString Format() const { return format_; }
  void SetFormat(const QString& Format);
  QString Text() const { return text_; }
  QColor FigureColor() const { return figure_; }
  void SetFigureColor(const QColor& Color);
  QColor FaceColor() const { return face_; }
  void SetFaceColor(const QColor& Color);
  void SetFigurePixels(int Pixels);
  void SetAlignment(Qt::Alignment Alignment);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void Reformat();

  double value_ = 0;
  QString format_ = QStringLiteral("#0.000");
  QString text_;
  QColor figure_{255, 0, 0};
  QColor face_{Qt::black};
  int pixels_ = 24;
  Qt::Alignment align_ = Qt::AlignCenter;
};

class TLnz2NumEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TLnz2NumEdit(QWidget* Parent = nullptr);

  // The number in the field (0 when it holds none). A value the program put there comes back
  // whole, not as its shown rounding, until the operator changes the text.
  double Value() const;
  void SetValue(double Value);
  QString Format() const { return format_; }
  void SetFormat(const QString& Format);
  // Limits applied when the operator leaves the field; equal limits mean none.
  void SetLimits(double Min, double Max);

 private:
  void Tidy();

  QString format_ = QStringLiteral("#0.000");
  double min_ = 0, max_ = 0;
  double setValue_ = 0;  // the value last set, and the text it was shown as
  QString setText_;
};
