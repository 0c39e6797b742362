/*
 * Draws the program's pictures with QPainter rather than loading image files. One routine paints
 * four rotated pole tips and a centre dot into any box. The frame banner places that symbol on a
 * horizontal gradient beside two lines of text. The icon collects pixmaps of the same symbol at
 * several sizes.
 */
#include "app/Lnz2_artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// Four pole tips around the beam axis: the quadrupole lens the program drives.
void Lnz2PaintProgramIcon(QPainter& p, const QRectF& box) {
  const QPointF c = box.center();
  // The pole tips' outer corners lie at about 1.0 r, their outline beyond: keep both inside.
  const double r = std::min(box.width(), box.height()) / 2.0 / 1.06;
  // The outer save and restore keep the antialiasing hint, pen and brush from leaking into the
  // caller's painter.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 4; ++i) {
    p.save();
    p.translate(c);
    // Each pole is drawn along the positive x axis and then rotated to 45, 135, 225 and 315
    // degrees, so the poles sit on the diagonals.
    p.rotate(45.0 + 90.0 * i);
    QPainterPath pole;
    pole.moveTo(r * 0.30, -r * 0.30);
    // The inner face bulges towards the axis: the curve's midpoint lies at 0.25·0.30 + 0.5·0.18 +
    // 0.25·0.30 = 0.24 r from the centre.
    pole.quadTo(r * 0.18, 0, r * 0.30, r * 0.30);
    pole.lineTo(r * 0.95, r * 0.30);
    pole.lineTo(r * 0.95, -r * 0.30);
    pole.closeSubpath();
    // For a 16-pixel icon, r = 8 / 1.06 ≈ 7.5, so r/16 ≈ 0.47 and the outline stays at 1 pixel.
    p.setPen(QPen(QColor(20, 30, 60), std::max(1.0, r / 16)));
    // Red and blue alternate, so opposite poles share a colour.
    p.setBrush(i % 2 ? QColor(200, 40, 40) : QColor(40, 90, 200));
    p.drawPath(pole);
    p.restore();
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 200, 0));
  p.drawEllipse(c, r * 0.09, r * 0.09);
  p.restore();
}

QPixmap Lnz2FramePicture() {
  QPixmap pm(265, 65);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 265, 0);
  g.setColorAt(0, QColor(0, 0, 96));
  g.setColorAt(1, QColor(70, 110, 170));
  p.fillRect(pm.rect(), g);
  // A 53-pixel square with a 6-pixel margin, centred in the 65-pixel height.
  Lnz2PaintProgramIcon(p, QRectF(6, 6, 53, 53));
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont big("Arial", 20, QFont::Bold);
  big.setPixelSize(28);
  p.setFont(big);
  p.setPen(Qt::white);
  p.drawText(QRect(68, 4, 195, 34), Qt::AlignLeft | Qt::AlignVCenter, "LENZO 2.1");
  QFont small("Arial", 8);
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(QColor(220, 230, 255));
  p.drawText(QRect(68, 38, 195, 20), Qt::AlignLeft | Qt::AlignVCenter, "Quadrupole lens supplies");
  return pm;
}

QPixmap Lnz2ProgramIconPixmap(int Size) {
  QPixmap pm(Size, Size);
  // Without this fill the pixmap's contents are undefined; everything outside the symbol stays
  // see-through.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  Lnz2PaintProgramIcon(p, QRectF(0, 0, Size, Size));
  return pm;
}

QIcon Lnz2ProgramIcon() {
  QIcon icon;
  // QIcon picks the stored size nearest to each use.
  for (int s : {16, 32, 48, 64, 128, 256}) icon.addPixmap(Lnz2ProgramIconPixmap(s));
  return icon;
}
