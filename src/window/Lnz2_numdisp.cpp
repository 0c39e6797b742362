/*
 * Formats numbers by patterns of '#', '0' and '.' and shows them in two widgets. FormatDisplay
 * splits the pattern, rounds to the most decimals it allows, trims optional trailing zeros and
 * pads the integer figures. The display caches its text and repaints only when that text changes.
 * The edit field remembers the value it last wrote together with its text, so Value() returns that
 * exact value until the text differs. It pulls out-of-range input to a limit when editing
 * finishes.
 */
#include "window/Lnz2_numdisp.h"

#include <QDoubleValidator>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "support/Vqs_format.h"
#include "window/Lnz2_digit.h"

QString FormatDisplay(const QString& Format, double Value) {
  // Split into literal prefix, the run of placeholders, literal suffix.
  auto isPlaceholder = [](QChar c) { return c == '#' || c == '0' || c == '.' || c == ','; };
  // Only the first run of placeholders is the pattern; a '#' or '0' in later text stays literal.
  qsizetype b = 0;
  while (b < Format.size() && !isPlaceholder(Format[b])) ++b;
  qsizetype e = b;
  while (e < Format.size() && isPlaceholder(Format[e])) ++e;
  const QString prefix = Format.left(b), suffix = Format.mid(e);
  const QString pattern = Format.mid(b, e - b);
  // NaN and infinities keep the prefix and suffix around the word.
  if (!std::isfinite(Value)) return prefix + (std::isnan(Value) ? "NAN" : Value > 0 ? "INF" : "-INF") + suffix;

  const qsizetype dot = pattern.indexOf('.');
  const QString intPattern = dot < 0 ? pattern : pattern.left(dot);
  const QString fracPattern = dot < 0 ? QString() : pattern.mid(dot + 1);
  // For "#0.0000#": minInt 1, maxFrac 5, minFrac 4. A ',' counts as a placeholder but adds no
  // figures.
  const int minInt = static_cast<int>(intPattern.count('0'));
  const int maxFrac = static_cast<int>(fracPattern.count('0') + fracPattern.count('#'));
  const int minFrac = static_cast<int>(fracPattern.lastIndexOf('0') + 1);

  // Round half away from zero at the last shown decimal.
  const double scale = std::pow(10.0, maxFrac);
  // Rounding the magnitude and adding the sign afterwards rounds half away from zero: with "#0",
  // 2.5 gives 3 and -2.5 gives -3.
  double r = std::round(std::fabs(Value) * scale) / scale;
  // A value that rounds to zero loses its sign: -0.0004 with "#0.000" shows "0.000".
  const bool negative = Value < 0 && r != 0;
  QString t = FormatFixed(maxFrac, r);
  qsizetype p = t.indexOf('.');
  if (p >= 0) {
    qsizetype keep = t.size();
    while (keep > p + 1 + minFrac && t[keep - 1] == '0') --keep;
    t.truncate(keep);
    if (t.endsWith('.')) t.chop(1);
  }
  p = t.indexOf('.');
  QString whole = p < 0 ? t : t.left(p);
  const QString frac = p < 0 ? QString() : t.mid(p);
  // With no '0' before the point, a lone zero goes: "#.00" shows 0.25 as ".25".
  if (whole == "0" && minInt == 0) whole.clear();
  while (whole.size() < minInt) whole.prepend('0');
  // An all-optional pattern such as "#.#" still shows 0 as "0".
  if (whole.isEmpty() && frac.isEmpty()) whole = "0";
  return prefix + (negative ? "-" : "") + whole + frac + suffix;
}

TLnz2NumDisplay::TLnz2NumDisplay(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  Reformat();
}

void TLnz2NumDisplay::Reformat() {
  const QString t = FormatDisplay(format_, value_);
  // A new value that rounds to the same text causes no repaint.
  if (t == text_) return;
  text_ = t;
  update();
}

void TLnz2NumDisplay::SetValue(double Value) {
  value_ = Value;
  Reformat();
}

void TLnz2NumDisplay::SetFormat(const QString& Format) {
  if (Format == format_) return;
  format_ = Format;
  Reformat();
}

void TLnz2NumDisplay::SetFigureColor(const QColor& Color) {
  if (Color == figure_) return;
  figure_ = Color;
  update();
}

void TLnz2NumDisplay::SetFaceColor(const QColor& Color) {
  if (Color == face_) return;
  face_ = Color;
  update();
}

void TLnz2NumDisplay::SetFigurePixels(int Pixels) {
  if (Pixels == pixels_) return;
  pixels_ = Pixels;
  update();
}

void TLnz2NumDisplay::SetAlignment(Qt::Alignment Alignment) {
  if (Alignment == align_) return;
  align_ = Alignment;
  update();
}

void TLnz2NumDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), face_);
  p.setFont(InstrumentFont(pixels_));
  p.setPen(figure_);
  p.drawText(rect().adjusted(4, 0, -4, 0), align_, text_);
}

TLnz2NumEdit::TLnz2NumEdit(QWidget* Parent) : QLineEdit(Parent) {
  auto* v = new QDoubleValidator(this);
  // The C locale accepts only '.' as the decimal point, matching FormatDisplay's output.
  v->setLocale(QLocale::c());
  v->setNotation(QDoubleValidator::StandardNotation);
  setValidator(v);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QLineEdit::editingFinished, this, &TLnz2NumEdit::Tidy);
  // Sets setText_ from the start, so Value() can take its shortcut before any program write.
  SetValue(0);
}

double TLnz2NumEdit::Value() const {
  // While the text is the one last written, the unrounded value comes back instead of its shown
  // rounding.
  if (text() == setText_) return setValue_;
  bool ok = false;
  const double v = QLocale::c().toDouble(text().trimmed(), &ok);
  // Text that is not a finite number, such as an empty field, reads as 0.
  return ok && std::isfinite(v) ? v : 0.0;
}

void TLnz2NumEdit::SetValue(double Value) {
  // Equal limits mean no clamping. With limits set, an infinity is pulled to a limit; otherwise a
  // non-finite value becomes 0.
  if (min_ < max_) Value = std::clamp(Value, min_, max_);
  if (!std::isfinite(Value)) Value = 0;
  setValue_ = Value;
  setText_ = FormatDisplay(format_, Value);
  setText(setText_);
}

void TLnz2NumEdit::SetFormat(const QString& Format) {
  if (Format == format_) return;
  // Read before format_ changes, so a value the program set keeps its full precision when it is
  // shown again in the new format.
  const double v = Value();
  format_ = Format;
  SetValue(v);
}

void TLnz2NumEdit::SetLimits(double Min, double Max) {
  min_ = Min;
  max_ = Max;
  // New limits act at once on what the field holds.
  Tidy();
}

// What the operator typed stays as typed (the format only shapes numbers the program writes);
// a number beyond the limits is pulled back to the nearest limit.
void TLnz2NumEdit::Tidy() {
  const double v = Value();
  // Only an out-of-range number is rewritten; text within the limits stays as typed.
  if (min_ < max_ && (v < min_ || v > max_)) SetValue(v);
}
