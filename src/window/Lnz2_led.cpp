/*
 * Draws an indicator lamp whose fill comes from the on or off colour. Its setters repaint only on
 * a real change, and a colour setter repaints only while that colour is the one shown. Each paint
 * builds a circle or an arrow polygon inside a rect inset by 1.5 px. It fills the shape with a
 * radial gradient whose centre is shifted up and left, then outlines it in dark grey.
 */
#include "window/Lnz2_led.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

TLnz2Led::TLnz2Led(QWidget* Parent, TShape Shape) : QWidget(Parent), shape_(Shape) {
  // The area outside the circle or arrow stays transparent and shows the parent.
  setAttribute(Qt::WA_TranslucentBackground);
  resize(sizeHint());
}

void TLnz2Led::SetOn(bool On) {
  if (On == on_) return;
  on_ = On;
  update();
}

void TLnz2Led::SetShape(TShape Shape) {
  if (Shape == shape_) return;
  shape_ = Shape;
  update();
}

void TLnz2Led::SetOnColor(const QColor& Color) {
  if (Color == onColor_) return;
  onColor_ = Color;
  // While the lamp is off the on colour is not drawn, so no repaint is needed.
  if (on_) update();
}

void TLnz2Led::SetOffColor(const QColor& Color) {
  if (Color == offColor_) return;
  offColor_ = Color;
  if (!on_) update();
}

void TLnz2Led::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor face = on_ ? onColor_ : offColor_;
  // The inset keeps the 1.2 px outline, centred on the path, inside the widget.
  const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);

  QPainterPath path;
  if (shape_ == lsRound) {
    // The circle's diameter is the shorter side, centred: a 30×24 rect gives a 24 px circle.
    const qreal d = qMin(r.width(), r.height());
    path.addEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
  } else {
    // An arrow head with a short shaft, pointing left or right.
    const qreal w = r.width(), h = r.height(), x = r.left(), y = r.top();
    // In a 20×20 rect the tip is at the left middle, the head's back edge at x+11, and the shaft
    // runs from y+5.2 to y+14.8.
    const qreal head = w * 0.55, shaft = h * 0.24;
    QPolygonF poly;
    poly << QPointF(x, y + h / 2) << QPointF(x + head, y) << QPointF(x + head, y + h / 2 - shaft)
         << QPointF(x + w, y + h / 2 - shaft) << QPointF(x + w, y + h / 2 + shaft)
         << QPointF(x + head, y + h / 2 + shaft) << QPointF(x + head, y + h);
    if (shape_ == lsRightArrow) {
      // Mirrors each point about the centre line, so the tip moves to the right edge.
      for (QPointF& pt : poly) pt.setX(2 * r.center().x() - pt.x());
    }
    path.addPolygon(poly);
    path.closeSubpath();
  }

  // A lit lamp glows from a bright centre; an unlit one is flat and dull.
  QRadialGradient g(r.center() - QPointF(r.width() * 0.15, r.height() * 0.15), qMax(r.width(), r.height()) * 0.7);
  if (on_) {
    g.setColorAt(0, face.lighter(170));
    g.setColorAt(0.45, face);
    g.setColorAt(1, face.darker(130));
  } else {
    g.setColorAt(0, face.lighter(115));
    g.setColorAt(1, face.darker(115));
  }
  p.setBrush(g);
  p.setPen(QPen(QColor(40, 40, 40), 1.2));
  p.drawPath(path);
}
