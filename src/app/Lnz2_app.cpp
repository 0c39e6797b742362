/*
 * Keeps the application title in one function-local static, readable and replaceable at run time.
 */
#include "app/Lnz2_app.h"

namespace {
QString& Title() {
  static QString t = QString::fromLatin1(kApplicationTitle);
  return t;
}
}  // namespace

void SetApplicationTitle(const QString& T) { Title() = T; }
QString ApplicationTitle() { return Title(); }
