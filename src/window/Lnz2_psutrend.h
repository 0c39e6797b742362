#pragma once
// A controller window's read-back history: feeds the output log from each refresh and keeps the
// trend window, opened on demand.

#include <QPointer>
#include <QString>

#include <memory>

#include "trend/Lnz2_outputlog.h"

class QWidget;
class TLnz2PsuCtrl;
class TLnz2TrendWin;

class TLnz2PsuTrend {
 public:
  // Folder: the output log folder (nothing is recorded when it is empty).
  TLnz2PsuTrend(const QString& Folder, const QString& ControllerName);
  ~TLnz2PsuTrend();

  // The engine's present state (Engine may be null: the controller is then not connected).
  void Sample(const TLnz2PsuCtrl* Engine, int64_t NowMs);
  // Opens (or raises) the trend window.
  TLnz2TrendWin* Open(QWidget* Parent, const QString& Supply1, const QString& Supply2);
  TLnz2TrendWin* Window() const;
  const QString& Folder() const { return folder_; }
  const QString& Name() const { return name_; }

 private:
  QString folder_, name_;
  TLnz2OutputLog log_;
  bool reported_ = false;
  QPointer<TLnz2TrendWin> window_;
};
