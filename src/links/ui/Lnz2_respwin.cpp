#include "links/ui/Lnz2_respwin.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <vector>

#include "support/Vqs_sysutil.h"

namespace {
constexpr int kMemLeft = 8;
constexpr int kMemTop = 8;
constexpr int kTextMargin = 3;  // inside the text box

// The one redraw timer of all response windows: a window with news asks to be drawn; at the
// next tick every window that asked is drawn in the same pass. A window asks once until drawn.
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
    pending_.push_back(W);
    if (!timer_.isActive()) timer_.start();
  }
  void Forget(TLnz2RespWin* W) { pending_.erase(std::remove(pending_.begin(), pending_.end(), W), pending_.end()); }

 private:
  explicit TRedrawQueue(QObject* Parent) : QObject(Parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(TLnz2RespWin::RedrawIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // Flush takes each window off the list; one that still owes a picture asks again, for
      // the next tick.
      const std::vector<TLnz2RespWin*> due = pending_;
      for (TLnz2RespWin* w : due)
        if (std::find(pending_.begin(), pending_.end(), w) != pending_.end()) w->Flush();
    });
  }

  QTimer timer_;
  std::vector<TLnz2RespWin*> pending_;
};

// A scroll bar drawn again only when its picture changes. Under a text that keeps growing, the
// handle is soon as short as it gets and stays at the end; the range changes at every redraw,
// the picture does not.
class TQuietScrollBar : public QScrollBar {
 public:
  TQuietScrollBar(Qt::Orientation O, QWidget* Parent) : QScrollBar(O, Parent) {}

  // Range, page step and value at once: what the bar looks like is judged on the end result,
  // not on the steps in between (a range grown under the old value moves the handle off the end
  // until the value follows). Lazy (nobody is at the box): a changed picture is drawn at most
  // every LazyBarDrawMs, and Owed() until then; a later call draws it.
  void Set(int Maximum, int PageStep, std::optional<int> Value, bool Lazy) {
    if (minimum() != 0 || maximum() != Maximum || pageStep() != PageStep || (Value && value() != *Value)) {
      setting_ = true;
      setRange(0, Maximum);
      setPageStep(PageStep);
      if (Value) setValue(*Value);
      setting_ = false;
    }
    owed_ = false;
    if (drawn_ && *drawn_ == Look()) return;
    if (Lazy && drawn_ && isVisible() && sinceDrawn_.elapsed() < TLnz2TrafficView::LazyBarDrawMs) {
      owed_ = true;
      return;
    }
    update();
  }
  bool Owed() const { return owed_; }

 protected:
  void sliderChange(SliderChange Change) override {
    if (setting_ || (drawn_ && *drawn_ == Look())) return;
    QScrollBar::sliderChange(Change);
  }
  void paintEvent(QPaintEvent* Event) override {
    drawn_ = Look();
    owed_ = false;
    sinceDrawn_.start();
    QScrollBar::paintEvent(Event);
  }

 private:
  // What the style draws from the range and the value: the handle and whether either end is
  // reached (the arrows' look).
  struct TLook {
    QRect Handle;
    bool AtStart = false;
    bool AtEnd = false;
    QStyle::State State;
    QStyle::SubControls Active;
    bool operator==(const TLook& O) const {
      return Handle == O.Handle && AtStart == O.AtStart && AtEnd == O.AtEnd && State == O.State && Active == O.Active;
    }
  };
  TLook Look() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    TLook l;
    l.Handle = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    l.AtStart = opt.sliderValue <= opt.minimum;
    l.AtEnd = opt.sliderValue >= opt.maximum;
    l.State = opt.state;
    l.Active = opt.activeSubControls;
    return l;
  }

  bool setting_ = false;
  bool owed_ = false;
  std::optional<TLook> drawn_;
  QElapsedTimer sinceDrawn_;
};

TQuietScrollBar* Quiet(QScrollBar* Bar) { return static_cast<TQuietScrollBar*>(Bar); }
}  // namespace

// --- TLnz2TrafficView ---

TLnz2TrafficView::TLnz2TrafficView(const TLnz2TrafficText& Text, QWidget* Parent)
    : QAbstractScrollArea(Parent), text_(Text) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  TakeFont();
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setVerticalScrollBar(new TQuietScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new TQuietScrollBar(Qt::Horizontal, this));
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

bool TLnz2TrafficView::BarsOwed() const {
  return Quiet(verticalScrollBar())->Owed() || Quiet(horizontalScrollBar())->Owed();
}

void TLnz2TrafficView::SyncScrollBars(bool Hurry) {
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  const int inView = LinesInView();
  const int vMax = std::max(0, text_.LineCount() - inView);
  const int hMax = std::max(0, text_.LongestLine() * static_cast<int>(advance_) + 2 * kTextMargin - viewport()->width());
  const bool follow = following_;
  const int hValue = h->value();
  const bool lazy = !Hurry && follow && !underMouse() && !hasFocus();
  {
    // A bar that comes or goes changes the box's layout, which the scroll area does on the bars'
    // signals. Otherwise the signals would only queue a layout that changes nothing, and redraw
    // the whole view where the new lines are enough.
    const bool sameLayout = (vMax > 0) == (v->maximum() > 0) && (hMax > 0) == (h->maximum() > 0);
    const QSignalBlocker quietV(sameLayout ? v : nullptr);
    const QSignalBlocker quietH(sameLayout ? h : nullptr);
    Quiet(v)->Set(vMax, inView, follow ? std::optional<int>(vMax) : std::nullopt, lazy);
    Quiet(h)->Set(hMax, viewport()->width(), std::nullopt, lazy);
  }
  following_ = follow || v->value() >= v->maximum();
  if (follow && h->value() == hValue) {
    RedrawNewest();
  } else {
    viewport()->update();
    Remember();
  }
}

void TLnz2TrafficView::Remember() {
  shownAppended_ = text_.Appended();
  shownClears_ = text_.Clears();
}

void TLnz2TrafficView::RedrawNewest() {
  const quint64 fresh = text_.Appended() - shownAppended_;
  if (text_.Clears() == shownClears_ && fresh == 0) return;  // what is drawn is still right
  // A few new lines under a full view: what is drawn moves up and only the new lines are drawn.
  const int inView = LinesInView();
  const int spacing = fontMetrics().lineSpacing();
  if (text_.Clears() == shownClears_ && fresh < static_cast<quint64>(inView) &&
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

void TLnz2TrafficView::enterEvent(QEnterEvent* Event) {
  SyncScrollBars(true);
  QAbstractScrollArea::enterEvent(Event);
}

void TLnz2TrafficView::focusInEvent(QFocusEvent* Event) {
  SyncScrollBars(true);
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

void TLnz2TrafficView::DrawLine(QPainter& P, const QPointF& At, const QString& Line, int FirstColumn, int Columns) {
  // Glyphs straight from the fixed-pitch font, and only those in view: laying each line out as
  // general text cost most of a redraw, and a status reply is three times as wide as the box. A
  // character the font lacks sends the whole line the general way.
  const QString part = Shown(Line.mid(FirstColumn, Columns));
  const QList<quint32> glyphs = rawFont_.glyphIndexesForString(part);
  if (glyphs.contains(0u)) {
    P.drawText(At, Shown(Line));
    return;
  }
  if (positions_.size() < glyphs.size()) {
    positions_.resize(glyphs.size());
    for (qsizetype i = 0; i < positions_.size(); ++i) positions_[i] = QPointF(static_cast<qreal>(i) * advance_, 0);
  }
  QGlyphRun run;
  run.setRawFont(rawFont_);
  run.setRawData(glyphs.constData(), positions_.constData(), static_cast<int>(glyphs.size()));
  P.drawGlyphRun(At + QPointF(FirstColumn * advance_, 0), run);
}

void TLnz2TrafficView::paintEvent(QPaintEvent* Event) {
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Text));
  const QFontMetrics fm = fontMetrics();
  const int spacing = std::max(1, fm.lineSpacing());
  const int x = kTextMargin - horizontalScrollBar()->value();
  // Only the rows the paint asks for, and the columns in view.
  const QRect dirty = Event->rect();
  const int firstRow = std::max(0, (dirty.top() - kTextMargin) / spacing);
  const int lastRow = std::min(LinesInView(), (dirty.bottom() - kTextMargin) / spacing + 1);
  const qreal advance = std::max<qreal>(1, advance_);
  const int firstColumn = std::max(0, static_cast<int>((dirty.left() - x) / advance));
  const int columns = static_cast<int>(dirty.width() / advance) + 2;
  const int first = FirstInView();
  for (int row = firstRow; row < lastRow && first + row < text_.LineCount(); ++row)
    DrawLine(p, QPointF(x, kTextMargin + row * spacing + fm.ascent()), text_.Line(first + row), firstColumn, columns);
}

void TLnz2TrafficView::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::FontChange) TakeFont();
  QAbstractScrollArea::changeEvent(Event);
}

void TLnz2TrafficView::TakeFont() {
  rawFont_ = QRawFont::fromFont(font());
  advance_ = fontMetrics().horizontalAdvance(QLatin1Char('M'));
  positions_.clear();
}

void TLnz2TrafficView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  SyncScrollBars(true);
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
  if (TRedrawQueue* q = TRedrawQueue::Existing(); q && redrawQueued_) q->Forget(this);
}

void TLnz2RespWin::Changed() {
  if (redrawQueued_) return;
  redrawQueued_ = true;
  TRedrawQueue::Instance().Want(this);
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
  if (redrawQueued_) {
    redrawQueued_ = false;
    if (TRedrawQueue* q = TRedrawQueue::Existing()) q->Forget(this);
  }
  // A hidden or minimised window is brought up to date when it is shown again.
  if (!isVisible() || isMinimized()) return;
  if (text_.TakeChanged() || mem->BarsOwed()) mem->TextChanged();
  // A scroll bar's picture held back is drawn at a later tick, also when no more text comes.
  if (mem->BarsOwed()) Changed();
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
