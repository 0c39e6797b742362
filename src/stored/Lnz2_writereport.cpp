/*
 * Shows the warning on the first failed write only; a successful write rearms it.
 */
#include "stored/Lnz2_writereport.h"

#include "support/Vqs_msgdlg.h"

void TLnz2WriteReport::After(bool Written, const QString& Message) {
  if (Written) {
    shown_ = false;
    return;
  }
  if (shown_) return;
  shown_ = true;
  ShowMessageDlg(Message, mtWarning, mbOK, 0);
}
