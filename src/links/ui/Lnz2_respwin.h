#pragma once
// The response window of a connected controller while "Diagnostics" is ticked: the raw traffic
// between its engine and the hardware, every command sent and the replies as they arrive.
//
// Writers add to a bounded text (the newest lines are kept). The text box draws the lines in
// view straight from it, at most every RedrawIntervalMs, and follows the newest line unless the
// operator scrolled back; so a stream of single bytes costs the polling next to nothing. One
// timer serves every open response window, so twenty of them wake the program once per redraw,
// not twenty times. While the view follows the newest line and the operator is not at the box
// (mouse elsewhere, focus elsewhere), its scroll bars are brought up to date only every few
// seconds: redrawing them at every change cost more than all the polling of twenty controllers.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QRawFont>
#include <QWidget>

#include "control/Lnz2_owner.h"
#include "links/Lnz2_traffic.h"

// A read-only multi-line text box showing a TLnz2TrafficText; Ctrl+C copies it whole.
class TLnz2TrafficView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int ScrollBarSyncMs = 3000;

  TLnz2TrafficView(const TLnz2TrafficText& Text, QWidget* Parent);
  // Takes the text's changes: scroll ranges, and the newest line in view when it was.
  void TextChanged();
  // The lines now in view, as drawn (their own line ends left out).
  QStringList VisibleLines() const;
  // Whether the view follows the newest line (the operator has not scrolled back).
  bool Following() const { return following_; }
  // The whole text as shown, lines joined by line feeds.
  QString toPlainText() const;
  bool isReadOnly() const { return true; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  // The operator may reach for the scroll bars: they are made exact first.
  void enterEvent(QEnterEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  // Redrawn from the text, never scrolled pixel by pixel.
  void scrollContentsBy(int, int) override { viewport()->update(); }

 private:
  int LinesInView() const;
  void UpdateRanges();
  // Scroll ranges from the text, keeping the view on the newest line when it follows it.
  void SyncScrollBars();
  // Draws the lines added since the last redraw, following the newest line.
  void RedrawNewest();
  void Remember();
  int FirstInView() const;
  static QString Shown(const QString& Line);
  void TakeFont();
  void DrawLine(QPainter& P, const QPointF& At, const QString& Line);

  const TLnz2TrafficText& text_;
  QRawFont rawFont_;
  qreal advance_ = 0;
  bool following_ = true;
  // The text as last drawn: lines added and clears by then.
  quint64 shownAppended_ = 0;
  quint64 shownClears_ = 0;
  QElapsedTimer sinceSync_;
};

class TLnz2RespWin : public QWidget, public TLnz2ResponseView {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 160;
  static constexpr int RedrawIntervalMs = 500;

  explicit TLnz2RespWin(QWidget* Owner, int MaxLines = TLnz2TrafficText::kDefaultMaxLines);
  ~TLnz2RespWin() override;

  // --- TLnz2ResponseView ---
  void AddText(const QString& Text) override;
  void ShowReply(const QString& Text) override;
  void ShowLines(const QStringList& Lines) override;

  // Draws what is waiting now (the shared redraw timer does it otherwise).
  void Flush();
  // Whether the shared redraw timer will draw this window.
  bool RedrawPending() const;
  const TLnz2TrafficText& Text() const { return text_; }

  TLnz2TrafficView* mem;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void FormResize();
  void Changed();

  TLnz2TrafficText text_;
};
