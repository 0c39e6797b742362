#include "links/ui/Lnz2_respwin.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <QPointer>

#include <algorithm>
#include <vector>

#include "support/Vqs_sysutil.h"

namespace {
constexpr int kMemLeft = 8;
constexpr int kMemTop = 8;
constexpr int kTextMargin = 3;  // inside the text box

// The one redraw timer of all response windows: a window with news asks to be drawn; at the
// next tick every window that asked is drawn in the same pass.
class TRedrawQueue : public QObject {
 public:
  // Owned by the application, so it goes with it (and a later application gets a new one).
  static TRedrawQueue& Instance() {
    if (!Existing()) Existing() = new TRedrawQueue(QCoreApplication::instance());
    return *Existing();
  }
  static QPointer<TRedrawQueue>& Existing() {
    static QPointer<TRedrawQueue> queue;
    return queue;
  }

  void Want(TLnz2RespWin* W) {
    if (!Pending(W)) pending_.push_back(W);
    if (!timer_.isActive()) timer_.start();
  }
  void Forget(TLnz2RespWin* W) { pending_.erase(std::remove(pending_.begin(), pending_.end(), W), pending_.end()); }
  bool Pending(const TLnz2RespWin* W) const { return std::find(pending_.begin(), pending_.end(), W) != pending_.end(); }

 private:
  explicit TRedrawQueue(QObject* Parent) : QObject(Parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(TLnz2RespWin::RedrawIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // Flush takes each window off the list.
      while (!pending_.empty()) pending_.front()->Flush();
    });
  }

  QTimer timer_;
  std::vector<TLnz2RespWin*> pending_;
};
}  // namespace

// --- TLnz2TrafficView ---

TLnz2TrafficView::TLnz2TrafficView(const TLnz2TrafficText& Text, QWidget* Parent)
    : QAbstractScrollArea(Parent), text_(Text) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  TakeFont();
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
  // Scrolled back by the operator, the view stays where it is; back at the end, it follows again.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int Value) { following_ = Value >= verticalScrollBar()->maximum(); });
  SyncScrollBars();
}

QString TLnz2TrafficView::Shown(const QString& Line) {
  // Commands and replies carry their own line ends; the box's lines already end there.
  qsizetype n = Line.size();
  while (n > 0 && (Line[n - 1] == QLatin1Char('\n') || Line[n - 1] == QLatin1Char('\r'))) --n;
  QString s = Line.left(n);
  for (QChar& c : s)
    if (c.unicode() < 32) c = QLatin1Char(' ');  // a control byte inside a line draws as a blank
  return s;
}

int TLnz2TrafficView::LinesInView() const {
  const int h = fontMetrics().lineSpacing();
  return std::max(1, (viewport()->height() - 2 * kTextMargin) / std::max(1, h));
}

void TLnz2TrafficView::UpdateRanges() {
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, std::max(0, text_.LineCount() - LinesInView()));
  v->setPageStep(LinesInView());
  const int w = text_.LongestLine() * fontMetrics().horizontalAdvance(QLatin1Char('M')) + 2 * kTextMargin;
  horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void TLnz2TrafficView::SyncScrollBars() {
  const bool follow = following_;
  UpdateRanges();
  QScrollBar* v = verticalScrollBar();
  if (follow) v->setValue(v->maximum());
  following_ = follow || v->value() >= v->maximum();
  sinceSync_.start();
  viewport()->update();
  Remember();
}

void TLnz2TrafficView::Remember() {
  shownAppended_ = text_.Appended();
  shownClears_ = text_.Clears();
}

void TLnz2TrafficView::RedrawNewest() {
  // A few new lines under a full view: what is drawn moves up and only the new lines are drawn.
  const int inView = LinesInView();
  const quint64 fresh = text_.Appended() - shownAppended_;
  const int spacing = fontMetrics().lineSpacing();
  if (text_.Clears() == shownClears_ && fresh > 0 && fresh < static_cast<quint64>(inView) &&
      static_cast<quint64>(text_.LineCount()) >= fresh + static_cast<quint64>(inView)) {
    const int k = static_cast<int>(fresh);
    const int width = viewport()->width();
    viewport()->scroll(0, -k * spacing, QRect(0, kTextMargin, width, inView * spacing));
    viewport()->update(QRect(0, kTextMargin + (inView - k) * spacing, width, k * spacing));
  } else {
    viewport()->update();
  }
  Remember();
}

void TLnz2TrafficView::TextChanged() {
  const bool operatorAtTheBox = underMouse() || hasFocus();
  // The first text longer than the box shows its scroll bar at once.
  const bool barShown = verticalScrollBar()->maximum() > 0;
  if (following_ && barShown && !operatorAtTheBox && sinceSync_.elapsed() < ScrollBarSyncMs) {
    RedrawNewest();  // scroll bars as they were
    return;
  }
  SyncScrollBars();
}

void TLnz2TrafficView::enterEvent(QEnterEvent* Event) {
  SyncScrollBars();
  QAbstractScrollArea::enterEvent(Event);
}

void TLnz2TrafficView::focusInEvent(QFocusEvent* Event) {
  SyncScrollBars();
  QAbstractScrollArea::focusInEvent(Event);
}

int TLnz2TrafficView::FirstInView() const {
  return following_ ? std::max(0, text_.LineCount() - LinesInView()) : verticalScrollBar()->value();
}

QStringList TLnz2TrafficView::VisibleLines() const {
  QStringList out;
  const int first = FirstInView();
  const int last = std::min(text_.LineCount(), first + LinesInView());
  for (int i = first; i < last; ++i) out << Shown(text_.Line(i));
  return out;
}

QString TLnz2TrafficView::toPlainText() const {
  QStringList all;
  for (int i = 0; i < text_.LineCount(); ++i) all << Shown(text_.Line(i));
  return all.join(QLatin1Char('\n'));
}

void TLnz2TrafficView::DrawLine(QPainter& P, const QPointF& At, const QString& Line) {
  // Glyphs straight from the fixed-pitch font: laying each line out as general text cost most
  // of a redraw. A character the font lacks goes the general way.
  const QList<quint32> glyphs = rawFont_.glyphIndexesForString(Line);
  if (glyphs.contains(0u)) {
    P.drawText(At, Line);
    return;
  }
  QList<QPointF> positions(glyphs.size());
  for (qsizetype i = 0; i < positions.size(); ++i) positions[i] = QPointF(static_cast<qreal>(i) * advance_, 0);
  QGlyphRun run;
  run.setRawFont(rawFont_);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  P.drawGlyphRun(At, run);
}

void TLnz2TrafficView::paintEvent(QPaintEvent* Event) {
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Text));
  const QFontMetrics fm = fontMetrics();
  const int spacing = std::max(1, fm.lineSpacing());
  const int x = kTextMargin - horizontalScrollBar()->value();
  // Only the rows the paint asks for.
  const QRect dirty = Event->rect();
  const int firstRow = std::max(0, (dirty.top() - kTextMargin) / spacing);
  const int lastRow = std::min(LinesInView(), (dirty.bottom() - kTextMargin) / spacing + 1);
  const int first = FirstInView();
  for (int row = firstRow; row < lastRow && first + row < text_.LineCount(); ++row)
    DrawLine(p, QPointF(x, kTextMargin + row * spacing + fm.ascent()), Shown(text_.Line(first + row)));
}

void TLnz2TrafficView::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::FontChange) TakeFont();
  QAbstractScrollArea::changeEvent(Event);
}

void TLnz2TrafficView::TakeFont() {
  rawFont_ = QRawFont::fromFont(font());
  advance_ = fontMetrics().horizontalAdvance(QLatin1Char('M'));
}

void TLnz2TrafficView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  SyncScrollBars();
}

void TLnz2TrafficView::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(toPlainText());
    return;
  }
  QAbstractScrollArea::keyPressEvent(Event);
}

// --- TLnz2RespWin ---

TLnz2RespWin::TLnz2RespWin(QWidget* Owner, int MaxLines) : QWidget(Owner, Qt::Tool), text_(MaxLines) {
  setObjectName(QStringLiteral("Lnz2RespWin"));
  // The operator's close box ends the window; its owner sees that and unticks "Diagnostics".
  setAttribute(Qt::WA_DeleteOnClose);
  mem = new TLnz2TrafficView(text_, this);
  mem->setObjectName(QStringLiteral("mem"));
  mem->move(kMemLeft, kMemTop);
  resize(259, 156);
  FormResize();
}

TLnz2RespWin::~TLnz2RespWin() {
  if (TRedrawQueue* q = TRedrawQueue::Existing()) q->Forget(this);
}

void TLnz2RespWin::Changed() { TRedrawQueue::Instance().Want(this); }

bool TLnz2RespWin::RedrawPending() const {
  const TRedrawQueue* q = TRedrawQueue::Existing();
  return q && q->Pending(this);
}

void TLnz2RespWin::AddText(const QString& Text) {
  text_.AddText(Text);
  Changed();
}

void TLnz2RespWin::ShowReply(const QString& Text) {
  text_.ShowReply(Text);
  Changed();
}

void TLnz2RespWin::ShowLines(const QStringList& Lines) {
  text_.ShowLines(Lines);
  Changed();
}

void TLnz2RespWin::Flush() {
  if (TRedrawQueue* q = TRedrawQueue::Existing()) q->Forget(this);
  // A hidden or minimised window is brought up to date when it is shown again.
  if (!isVisible() || isMinimized()) return;
  if (text_.TakeChanged()) mem->TextChanged();
}

void TLnz2RespWin::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  Flush();
}

void TLnz2RespWin::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize();
}

void TLnz2RespWin::FormResize() {
  mem->resize(std::max(0, width() - 2 * mem->x()), std::max(0, height() - 2 * mem->y()));
}

void TLnz2RespWin::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F1) {
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QWidget::keyPressEvent(Event);
}
