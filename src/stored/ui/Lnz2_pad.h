#pragma once
// The scratchpad of a controller window: a tool window listing current pairs noted with the time
// of day. "Record >>" notes the read-back currents, "<< Recall" (or a double click) sends the
// selected pair back to the controller, three buttons delete entries. Every change rewrites the
// scratchpad file at once.

#include <QColor>
#include <QTime>
#include <QWidget>

#include <functional>

#include "stored/Lnz2_padstore.h"
#include "stored/Lnz2_regional.h"
#include "stored/Lnz2_writereport.h"
#include "window/Lnz2_winhooks.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TLnz2Pad : public QWidget, public TLnz2ScratchpadLink {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 140;

  // Loads FileName. Gives the owner window the controller's name as its caption.
  TLnz2Pad(TLnz2SettingsTarget& Owner, const QString& ControllerName, const QString& FileName,
           const TLnz2Regional& Regional = TLnz2Regional::FromEnvironment());

  // --- TLnz2ScratchpadLink ---
  void RecordSettings() override { bnAddClick(); }
  QWidget* PadWidget() override { return this; }

  void bnAddClick();
  void bnRecallClick();
  void sgDblClick();
  void bnDelClick(int Tag);
  void bnHideClick() { hide(); }
  void sgMouseUp(int Row);
  void FormResize();

  TLnz2PadStore Store;
  // The time of day an entry is stamped with.
  std::function<QTime()> Now = [] { return QTime::currentTime(); };
  const QColor NormalColour{255, 255, 0};
  const QColor SelectedColour{192, 220, 192};

  QLabel* lbCt;
  QPushButton* bnAdd;
  QPushButton* bnRecall;
  QPushButton* bnHide;
  QPushButton* bnDel;
  QPushButton* bnClearOlder;
  QPushButton* bnDelAll;
  QTableWidget* sg;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowRows();
  void RefreshCounter();
  void SaveAndReport();

  TLnz2SettingsTarget& owner_;
  TLnz2Regional regional_;
  TLnz2WriteReport writeReport_;
};
