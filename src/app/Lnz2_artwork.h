#pragma once
// The program's own pictures, drawn in code so they need no image files: the picture in the
// top left corner of the main frame and the program icon.

#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The program icon drawn into Box on any paint device (the installed icon files are made from it).
void Lnz2PaintProgramIcon(QPainter& Painter, const QRectF& Box);

// 265 x 65 pixels.
QPixmap Lnz2FramePicture();
QIcon Lnz2ProgramIcon();
QPixmap Lnz2ProgramIconPixmap(int Size);
