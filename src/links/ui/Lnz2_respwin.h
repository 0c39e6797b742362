#pragma once
// The response window of a connected controller while "Diagnostics" is ticked: the raw traffic
// between its engine and the hardware, every command sent and the replies as they arrive.
//
// Writers add to a bounded text (the newest lines are kept); the window draws what was added at
// most every RedrawIntervalMs, so a stream of single bytes costs the polling next to nothing.

#include <QWidget>

#include "control/Lnz2_owner.h"
#include "links/Lnz2_traffic.h"

class QPlainTextEdit;
class QTimer;

class TLnz2RespWin : public QWidget, public TLnz2ResponseView {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 160;
  static constexpr int RedrawIntervalMs = 200;

  explicit TLnz2RespWin(QWidget* Owner, int MaxLines = TLnz2TrafficText::kDefaultMaxLines);

  // --- TLnz2ResponseView ---
  void AddText(const QString& Text) override;
  void ShowReply(const QString& Text) override;
  void ShowLines(const QStringList& Lines) override;

  // Draws what is waiting now (the redraw timer does it otherwise).
  void Flush();
  const TLnz2TrafficText& Text() const { return text_; }

  QPlainTextEdit* mem;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void FormResize();
  void Changed();

  TLnz2TrafficText text_;
  QTimer* redraw_;
};
