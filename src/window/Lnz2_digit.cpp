/*
 * Paints a short instrument text in large figures on a coloured face. The glyph panel holds the
 * text, colours and figure size, and each setter repaints only when its value really changes.
 * Every paint goes through one shared routine that fills the face and draws the text centred,
 * shrinking the font until it fits. The digit display turns an integer into that text.
 */
#include "window/Lnz2_digit.h"

#include <QFontMetrics>
#include <QPainter>

QFont InstrumentFont(int Pixels, bool Bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(Pixels);
  f.setBold(Bold);
  return f;
}

namespace {
void PaintFigures(QWidget* w, const QString& text, int pixels, const QColor& face, const QColor& figure) {
  QPainter p(w);
  p.fillRect(w->rect(), face);
  QFont f = InstrumentFont(pixels);
  // Shrink the figures until they fit (a leading "10" in a one-digit window).
  for (int px = pixels; px > 6; px -= 2) {
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(text) <= w->width() - 2) break;
  }
  p.setFont(f);
  p.setPen(figure);
  p.drawText(w->rect(), Qt::AlignCenter, text);
}
}  // namespace

TLnz2GlyphPanel::TLnz2GlyphPanel(const QString& Text, QWidget* Parent) : QWidget(Parent), text_(Text) {
  // The paint fills the whole rect with the face colour, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLnz2GlyphPanel::SetText(const QString& Text) {
  if (Text == text_) return;
  text_ = Text;
  update();
}

void TLnz2GlyphPanel::SetFaceColor(const QColor& Color) {
  if (Color == face_) return;
  face_ = Color;
  update();
}

void TLnz2GlyphPanel::SetFigureColor(const QColor& Color) {
  if (Color == figure_) return;
  figure_ = Color;
  update();
}

void TLnz2GlyphPanel::SetFigurePixels(int Pixels) {
  if (Pixels == pixels_) return;
  pixels_ = Pixels;
  update();
}

void TLnz2GlyphPanel::paintEvent(QPaintEvent*) { PaintFigures(this, text_, pixels_, face_, figure_); }

TLnz2DigitDisplay::TLnz2DigitDisplay(QWidget* Parent) : TLnz2GlyphPanel(QStringLiteral("0"), Parent) {}

void TLnz2DigitDisplay::SetValue(int Value) {
  if (Value == value_) return;
  value_ = Value;
  SetText(QString::number(Value));
}
