#pragma once
// A file rewritten after every change that cannot be written tells the operator once (until a
// write works again), so a full disk or a lost folder is never silent and never nags.

#include <QString>

class TLnz2WriteReport {
 public:
  // Written: how the last write went; Message: the warning shown when it failed.
  void After(bool Written, const QString& Message);

 private:
  bool shown_ = false;
};
