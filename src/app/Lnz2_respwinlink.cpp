/*
 * Builds the response window with its top-left corner 8 pixels right of the owner's top-right
 * corner.
 */
#include "app/Lnz2_respwinlink.h"

std::unique_ptr<TLnz2ResponseLink> MakeResponseWindow(QWidget* Owner) {
  auto* win = new TLnz2RespWin(Owner);
  if (Owner) win->move(Owner->mapToGlobal(QPoint(Owner->width() + 8, 0)));
  return std::make_unique<TLnz2RespWinLink>(win);
}
