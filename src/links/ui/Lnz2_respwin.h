#pragma once
// The response window of a connected controller while "Diagnostics" is ticked: the raw traffic
// between its engine and the hardware, every command sent and the replies as they arrive.
//
// Writers add to a bounded text (the newest lines are kept). The text box draws the lines in
// view straight from it, at most every RedrawIntervalMs, and follows the newest line unless the
// operator scrolled back; so a stream of single bytes costs the polling next to nothing. One
// timer serves every open response window, so twenty of them wake the program once per redraw,
// not twenty times. The scroll bars are exact at every redraw, but are drawn again only when
// their picture changes, and while nobody is at the box (mouse and focus elsewhere) at most
// every few seconds: under a growing text the handle soon stays where it is, and redrawing
// twenty windows' bars at every change cost more than all the polling of twenty controllers.

#include <QAbstractScrollArea>
#include <QRawFont>
#include <QWidget>

#include "control/Lnz2_owner.h"
#include "links/Lnz2_traffic.h"

// A read-only multi-line text box showing a TLnz2TrafficText; Ctrl+C copies it whole.
class TLnz2TrafficView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // While nobody is at the box, a scroll bar's changed picture waits at most this long.
  static constexpr int LazyBarDrawMs = 3000;

  TLnz2TrafficView(const TLnz2TrafficText& Text, QWidget* Parent);
  // Takes the text's changes: scroll ranges, and the newest line in view when it was.
  void TextChanged() { SyncScrollBars(); }
  // The lines now in view, as drawn (their own line ends left out).
  QStringList VisibleLines() const;
  // Whether a scroll bar's picture is held back (nobody is at the box): a later redraw draws it.
  bool BarsOwed() const;
  // Whether the view follows the newest line (the operator has not scrolled back).
  bool Following() const { return following_; }
  // The whole text as shown, lines joined by line feeds.
  QString toPlainText() const;
  bool isReadOnly() const { return true; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  // The operator may reach for the scroll bars: they take the lines added since the last
  // redraw first.
  void enterEvent(QEnterEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  // Redrawn from the text, never scrolled pixel by pixel.
  void scrollContentsBy(int, int) override { viewport()->update(); }

 private:
  int LinesInView() const;
  // Scroll ranges from the text, keeping the view on the newest line when it follows it, and
  // what changed in view drawn. Hurry: the bars' pictures too, even while nobody is at the box.
  void SyncScrollBars(bool Hurry = false);
  // Draws the lines added since the last redraw, following the newest line.
  void RedrawNewest();
  void Remember();
  int FirstInView() const;
  static QString Shown(const QString& Line);
  void TakeFont();
  // Columns FirstColumn.. of Line, Columns of them at most; At is where the line starts.
  void DrawLine(QPainter& P, const QPointF& At, const QString& Line, int FirstColumn, int Columns);

  const TLnz2TrafficText& text_;
  QRawFont rawFont_;
  qreal advance_ = 0;
  // Glyph positions of a line, one column apart.
  QList<QPointF> positions_;
  bool following_ = true;
  // The text as last drawn: lines added and clears by then.
  quint64 shownAppended_ = 0;
  quint64 shownClears_ = 0;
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
  bool RedrawPending() const { return redrawQueued_; }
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
  // On the shared redraw timer's list.
  bool redrawQueued_ = false;
};
