// Writes the program icon as the desktop wants it, drawn by the same code as the window icon:
//   icon-export FOLDER   ->  FOLDER/scalable/apps/lenzo2.svg and FOLDER/NxN/apps/lenzo2.png
#include "app/Lnz2_artwork.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

// Each size gets its own "NxN/apps" folder under the root given on the command line.
constexpr int kPngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// View box and size match, so the icon drawn into 0..256 maps one-to-one; false when painting
// cannot begin or end on the generator.
bool WriteSvg(const QString& File) {
  QSvgGenerator svg;
  svg.setFileName(File);
  svg.setSize(QSize(256, 256));
  svg.setViewBox(QRect(0, 0, 256, 256));
  svg.setTitle("LENZO 2");
  svg.setDescription("Quadrupole lens supply control");
  QPainter p;
  if (!p.begin(&svg)) return false;
  Lnz2PaintProgramIcon(p, QRectF(0, 0, 256, 256));
  return p.end();
}

bool WritePng(const QString& File, int Size) {
  // The image is cleared to transparent first, so whatever the icon leaves unpainted stays
  // see-through in the PNG.
  QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  Lnz2PaintProgramIcon(p, QRectF(0, 0, Size, Size));
  p.end();
  return image.save(File, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon-export FOLDER\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  auto folder = [&root](const QString& size) {
    const QString f = root + "/" + size + "/apps";
    // mkpath creates every missing level; its result is not checked, so a folder that cannot be
    // made shows up as a failed write.
    QDir().mkpath(f);
    return f;
  };
  bool ok = WriteSvg(folder("scalable") + "/lenzo2.svg");
  // The write comes before "&& ok", so every size is still attempted after a failure, and ok stays
  // false once any write fails.
  for (int s : kPngSizes) ok = WritePng(folder(QString("%1x%1").arg(s)) + "/lenzo2.png", s) && ok;
  if (!ok) std::fprintf(stderr, "icon-export: cannot write the icons into %s\n", argv[1]);
  return ok ? 0 : 1;
}
