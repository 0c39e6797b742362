/*
 * Shows one controller's two supplies as read-back and demand lines over a movable time window.
 * The data comes from a TLnz2TrendData filled by LoadHistory from the dated log files and then by
 * AddSample. Pans, zooms and span choices go through SetView, which clamps the width, decides
 * whether the view follows the clock, and re-reads files when the window reaches before the first
 * day loaded. SetView then calls Redraw, which asks the data for each series reduced to the plot
 * width and spreads the stretches over a pool of line series, one per stretch, so breaks show as
 * gaps. A one-second timer slides a following view to the present.
 */
#include "trend/ui/Lnz2_trendwin.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "support/Vqs_filedlg.h"
#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_sysutil.h"

namespace {

// Strong, different colours that read from a metre away and on a projector.
const QColor kSupplyColour[2] = {QColor(0, 84, 200), QColor(214, 64, 0)};
// These limit the view width to between 10 s and 7 days in SetView and ZoomAt. LoadHistory reads
// at most kMaxDaysBack days before today.
constexpr int64_t kMinSpanMs = 10000;
constexpr int64_t kMaxSpanMs = 7 * 24 * 3600000LL;
constexpr int kMaxDaysBack = 7;

// Follows the TLnz2TrendSeries order: series 0 and 1 belong to supply 0, and series 2 and 3 to
// supply 1.
int SupplyOf(int Series) { return Series == tsCurrent1 || Series == tsDemand1 ? 0 : 1; }
bool IsDemand(int Series) { return Series == tsDemand1 || Series == tsDemand2; }

// Gives local midnight of Day in epoch milliseconds, since QDateTime defaults to local time.
int64_t MidnightOf(const QDate& Day) { return QDateTime(Day, QTime(0, 0)).toMSecsSinceEpoch(); }

QString Amps(double A) { return FormatFixed(3, A) + QStringLiteral(" A"); }

}  // namespace

// Empty supply names fall back to PSU1 and PSU2. The clock reads wall time until SetClock replaces
// it.
TLnz2TrendWin::TLnz2TrendWin(QWidget* Parent, const QString& ControllerName, const QString& Folder,
                             const QString& Supply1, const QString& Supply2)
    : QWidget(Parent, Qt::Window),
      name_(ControllerName),
      folder_(Folder),
      stem_(SafeFileStem(ControllerName)),
      supply_{Supply1.isEmpty() ? QStringLiteral("PSU1") : Supply1, Supply2.isEmpty() ? QStringLiteral("PSU2") : Supply2},
      now_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  setObjectName(QStringLiteral("Lnz2TrendWin"));
  setWindowTitle(ControllerName + QStringLiteral(" trend"));
  // LoadDay and bnExportClick build paths by plain concatenation, so the folder needs its trailing
  // slash.
  if (!folder_.isEmpty() && !folder_.endsWith('/')) folder_ += '/';

  chart_ = new QChart;
  chart_->setBackgroundRoundness(0);
  chart_->setTitle(ControllerName);
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  titleFont.setBold(true);
  chart_->setTitleFont(titleFont);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  QFont axisFont = font();
  axisFont.setPointSizeF(axisFont.pointSizeF() * 1.15);
  axisX_ = new QDateTimeAxis;
  axisX_->setFormat(QStringLiteral("HH:mm"));
  axisX_->setLabelsFont(axisFont);
  axisX_->setTickCount(7);
  axisY_ = new QValueAxis;
  axisY_->setTitleText(QStringLiteral("Current (A)"));
  axisY_->setLabelsFont(axisFont);
  axisY_->setLabelFormat(QStringLiteral("%.3f"));
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  chart_->legend()->setAlignment(Qt::AlignTop);
  chart_->legend()->setFont(axisFont);
  // Creating the first line series of each kind up front gives the legend all four entries before
  // any data arrives.
  for (int s = 0; s < tsCount; ++s) SeriesFor(s, 0);  // the four legend entries

  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing, false);  // a day of points draws faster without
  view_->setMinimumSize(640, 360);
  // Wheel and mouse events on the viewport reach eventFilter. Mouse tracking lets plain moves,
  // without a button held, update the cursor read-out.
  view_->viewport()->installEventFilter(this);
  view_->viewport()->setMouseTracking(true);
  cursorLine_ = new QGraphicsLineItem;
  cursorLine_->setPen(QPen(QColor(90, 90, 90), 1, Qt::DotLine));
  cursorLine_->setZValue(100);
  cursorLine_->hide();
  chart_->scene()->addItem(cursorLine_);

  cbSpan = new QComboBox;
  cbSpan->addItems({QStringLiteral("10 minutes"), QStringLiteral("1 hour"), QStringLiteral("8 hours"),
                    QStringLiteral("24 hours")});
  connect(cbSpan, &QComboBox::activated, this, [this](int i) { SetSpanIndex(i); });
  cbSpan->setObjectName(QStringLiteral("cbSpan"));
  bnNow = new QPushButton(QStringLiteral("Now"));
  bnNow->setObjectName(QStringLiteral("bnNow"));
  bnNow->setToolTip(QStringLiteral("Follow the present values again"));
  // Re-applying the current span so that it ends now also turns following back on.
  connect(bnNow, &QPushButton::clicked, this, [this] { SetSpanIndex(spanIndex_); });
  bnExport = new QPushButton(QStringLiteral("Export..."));
  bnExport->setObjectName(QStringLiteral("bnExport"));
  connect(bnExport, &QPushButton::clicked, this, [this] { bnExportClick(); });
  lbCursor = new QLabel;
  lbCursor->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont cursorFont = font();
  cursorFont.setPointSizeF(cursorFont.pointSizeF() * 1.15);
  lbCursor->setFont(cursorFont);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Span:")));
  top->addWidget(cbSpan);
  top->addWidget(bnNow);
  top->addStretch(1);
  top->addWidget(bnExport);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(view_, 1);
  lay->addWidget(lbCursor);
  resize(960, 560);

  tmFollow = new QTimer(this);
  tmFollow->setInterval(1000);
  // While following, the width is kept and the end moves to now; SetView works out following_
  // again on each tick.
  connect(tmFollow, &QTimer::timeout, this, [this] {
    if (following_) SetView(now_() - (t1_ - t0_), now_());
  });
  tmFollow->start();
  // Nothing is read or drawn here. Until LoadHistory sets firstLoadedDay_, SetView never reads
  // files.
  t1_ = now_();
  t0_ = t1_ - Spans[0];
}

TLnz2TrendWin::~TLnz2TrendWin() = default;

// Moves the view to the current span ending at the new clock's now, without redrawing and without
// changing following_.
void TLnz2TrendWin::SetClock(std::function<int64_t()> Now) {
  now_ = std::move(Now);
  t1_ = now_();
  t0_ = t1_ - Spans[spanIndex_];
}

// Grows the pool on demand and never removes from it; Redraw empties the series it no longer
// needs. Demand lines are dashed and thinner than read-back lines.
QLineSeries* TLnz2TrendWin::SeriesFor(int Series, size_t Stretch) {
  std::vector<QLineSeries*>& pool = pool_[Series];
  while (pool.size() <= Stretch) {
    auto* s = new QLineSeries;
    QPen pen(kSupplyColour[SupplyOf(Series)]);
    pen.setWidthF(IsDemand(Series) ? 2.0 : 2.5);
    if (IsDemand(Series)) pen.setStyle(Qt::DashLine);
    s->setPen(pen);
    s->setName(supply_[SupplyOf(Series)] + (IsDemand(Series) ? QStringLiteral(" demand") : QStringLiteral(" read-back")));
    chart_->addSeries(s);
    s->attachAxis(axisX_);
    s->attachAxis(axisY_);
    // Only the first stretch of each series has a legend entry.
    if (!pool.empty())
      for (QLegendMarker* m : chart_->legend()->markers(s)) m->setVisible(false);
    pool.push_back(s);
  }
  return pool[Stretch];
}

// The name matches the output log's yyyyMMdd_stem.csv. A missing file stays silent because
// LoadFile returns true for it. A read error shows a warning, and the other days still load.
void TLnz2TrendWin::LoadDay(const QDate& Day) {
  QString error;
  const QString file = folder_ + Day.toString(QStringLiteral("yyyyMMdd")) + '_' + stem_ + QStringLiteral(".csv");
  if (!data_.LoadFile(file, &error))
    ShowMessageDlg(QStringLiteral("Cannot read %1: %2").arg(file, error), mtWarning, mbOK);
}

// Loads from an earlier day to a later one so Append, which drops out-of-order samples, accepts
// them all.
void TLnz2TrendWin::LoadHistory() {
  const QDate today = QDateTime::fromMSecsSinceEpoch(now_()).date();
  QDate first = today;
  while (first > today.addDays(-kMaxDaysBack) && t0_ < MidnightOf(first)) first = first.addDays(-1);
  data_.Clear();
  for (QDate d = first; d <= today; d = d.addDays(1)) LoadDay(d);
  // SetView compares the view start against this day to decide when to read further back.
  firstLoadedDay_ = first;
  Redraw();
}

void TLnz2TrendWin::AddSample(const TLnz2OutputSample& Sample) {
  data_.Append(Sample);
  // Drawn with the next follow step; a view in the past is left alone.
}

// The index is clamped to 0..3 before it indexes Spans. setCurrentIndex does not emit activated,
// so syncing the combo box does not call back into this method.
void TLnz2TrendWin::SetSpanIndex(int Index) {
  spanIndex_ = std::clamp(Index, 0, 3);
  if (cbSpan->currentIndex() != spanIndex_) cbSpan->setCurrentIndex(spanIndex_);
  const int64_t now = now_();
  SetView(now - Spans[spanIndex_], now);
}

void TLnz2TrendWin::SetView(int64_t T0, int64_t T1) {
  // A view that is too narrow gets a later end, and one that is too wide gets a later start. For
  // example, 0..5000 becomes 0..10000.
  if (T1 - T0 < kMinSpanMs) T1 = T0 + kMinSpanMs;
  if (T1 - T0 > kMaxSpanMs) T0 = T1 - kMaxSpanMs;
  t0_ = T0;
  t1_ = T1;
  // The 2 s tolerance keeps a view that ends at the last timer tick counted as following.
  following_ = T1 >= now_() - 2000;
  if (firstLoadedDay_.isValid() && t0_ < MidnightOf(firstLoadedDay_)) {
    LoadHistory();  // reaches back past the first day read: read the earlier file(s) too
    return;
  }
  Redraw();
}

// Keeps Centre at the same fraction of the width. For example, view 0..100000, Centre 25000,
// Factor 0.8: nw is 80000, rel is 0.25, n0 is 5000, giving 5000..85000. A factor below 1 zooms in.
void TLnz2TrendWin::ZoomAt(int64_t Centre, double Factor) {
  const double w = double(t1_ - t0_);
  const double nw = std::clamp(w * Factor, double(kMinSpanMs), double(kMaxSpanMs));
  const double rel = w > 0 ? double(Centre - t0_) / w : 0.5;
  const int64_t n0 = Centre - int64_t(rel * nw);
  SetView(n0, n0 + int64_t(nw));
}

void TLnz2TrendWin::PanBy(int64_t Ms) { SetView(t0_ + Ms, t1_ + Ms); }

int TLnz2TrendWin::PlotWidth() const {
  const int w = int(chart_->plotArea().width());
  // The floor of 100 columns gives a sensible reduction even before layout has sized the plot.
  return std::max(w, 100);
}

int64_t TLnz2TrendWin::TimeAtPixel(double X) const {
  const QRectF plot = chart_->plotArea();
  if (plot.width() <= 0) return t0_;
  // Maps linearly, so an x left or right of the plot gives a time outside the view.
  return t0_ + int64_t((X - plot.left()) / plot.width() * double(t1_ - t0_));
}

void TLnz2TrendWin::Redraw() {
  const int columns = PlotWidth();
  double lo = INFINITY, hi = -INFINITY;
  for (int s = 0; s < tsCount; ++s) {
    const auto stretches = data_.Reduce(s, t0_, t1_, columns);
    size_t k = 0;
    for (; k < stretches.size(); ++k) {
      QList<QPointF> pts;
      pts.reserve(qsizetype(stretches[k].size()));
      for (const TLnz2TrendPoint& p : stretches[k]) {
        pts.append(QPointF(double(p.TimeMs), p.Value));
        // Only points inside the view set the y-range. The neighbour kept on each side for the
        // line ends does not stretch the axis.
        if (p.TimeMs >= t0_ && p.TimeMs <= t1_) lo = std::min(lo, p.Value), hi = std::max(hi, p.Value);
      }
      SeriesFor(s, k)->replace(pts);
    }
    // Pool series beyond the stretches returned this time are emptied, so old segments disappear.
    // The count check avoids clearing series that are already empty.
    for (; k < pool_[s].size(); ++k)
      if (pool_[s][k]->count()) pool_[s][k]->clear();
  }
  // With no point in view, the axis falls back to 0..1.
  if (!std::isfinite(lo)) lo = 0, hi = 1;
  // At least 0.1 A tall, so a settled supply is a flat line, not magnified noise.
  const double mid = (lo + hi) / 2, half = std::max((hi - lo) * 0.55, 0.05);
  axisY_->setRange(mid - half, mid + half);
  axisY_->applyNiceNumbers();
  const int64_t width = t1_ - t0_;
  // Views up to 15 minutes show seconds, views up to a day show hours and minutes, and longer
  // views add the day and month.
  axisX_->setFormat(width <= 15 * 60000 ? QStringLiteral("HH:mm:ss")
                    : width <= 24 * 3600000LL ? QStringLiteral("HH:mm")
                                             : QStringLiteral("dd.MM. HH:mm"));
  axisX_->setRange(QDateTime::fromMSecsSinceEpoch(t0_), QDateTime::fromMSecsSinceEpoch(t1_));
  // The plot area or range may have changed, so the cursor line is placed again.
  if (cursorTime_ >= 0) ShowCursorAt(cursorTime_);
}

// Empty pool series are skipped, so the result holds one entry per drawn stretch.
std::vector<std::vector<QPointF>> TLnz2TrendWin::DrawnSeries(int Series) const {
  std::vector<std::vector<QPointF>> out;
  for (QLineSeries* s : pool_[Series]) {
    const QList<QPointF> pts = s->points();
    if (!pts.isEmpty()) out.emplace_back(pts.begin(), pts.end());
  }
  return out;
}

void TLnz2TrendWin::ShowCursorAt(int64_t TimeMs) {
  cursorTime_ = TimeMs;
  const QString when = QDateTime::fromMSecsSinceEpoch(TimeMs).toString(QStringLiteral("HH:mm:ss"));
  // The value in force is taken from the last sample at or before the cursor.
  size_t i = data_.LowerBound(TimeMs + 1);  // first sample after the cursor
  bool have = i > 0;
  if (have) {
    --i;  // the sample in force at the cursor
    const bool nextBreaks = i + 1 < data_.Size() && data_.GapBefore(i + 1);
    const bool lastAndOld = i + 1 == data_.Size() && TimeMs - data_.TimeAt(i) > TLnz2TrendData::MaxLineGapMs;
    // For example, with samples at 0 and 60000 ms and a gap before the second, a cursor at 30000
    // ms shows no record, while one at exactly 0 ms shows the first sample.
    if ((nextBreaks && TimeMs > data_.TimeAt(i)) || lastAndOld) have = false;
  }
  if (!have) {
    lbCursor->setText(when + QStringLiteral("   no record (link down or program not running)"));
  } else {
    lbCursor->setText(QStringLiteral("%1   %2: %3 (demand %4)   %5: %6 (demand %7)")
                          .arg(when, supply_[0], Amps(data_.ValueAt(tsCurrent1, i)), Amps(data_.ValueAt(tsDemand1, i)),
                               supply_[1], Amps(data_.ValueAt(tsCurrent2, i)), Amps(data_.ValueAt(tsDemand2, i))));
  }
  const QRectF plot = chart_->plotArea();
  // The line is drawn only while the cursor time lies inside the view.
  if (TimeMs >= t0_ && TimeMs <= t1_ && plot.width() > 0) {
    const double x = plot.left() + double(TimeMs - t0_) / double(t1_ - t0_) * plot.width();
    cursorLine_->setLine(x, plot.top(), x, plot.bottom());
    cursorLine_->show();
  } else {
    cursorLine_->hide();
  }
}

QString TLnz2TrendWin::CursorText() const { return lbCursor->text(); }

bool TLnz2TrendWin::eventFilter(QObject* Watched, QEvent* e) {
  if (Watched != view_->viewport()) return QWidget::eventFilter(Watched, e);
  switch (e->type()) {
    case QEvent::Wheel: {
      auto* w = static_cast<QWheelEvent*>(e);
      // One wheel notch is 120 units, and each notch scales the width by 0.8; for example, two
      // notches give 0.64. Negative steps zoom out. Smaller partial deltas give zero steps and are
      // consumed without zooming.
      const int steps = w->angleDelta().y() / 120;
      if (steps != 0) ZoomAt(TimeAtPixel(view_->mapToScene(w->position().toPoint()).x()), std::pow(0.8, steps));
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      // Only the left button starts a drag; other buttons pass through to the view.
      if (m->button() == Qt::LeftButton) {
        dragging_ = true;
        dragX_ = m->position().x();
        view_->viewport()->setCursor(Qt::ClosedHandCursor);
        return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (dragging_) {
        // dragX_ is updated on each move, so every move pans only by its own distance. The sign
        // makes the plot content follow the pointer.
        const double dx = m->position().x() - dragX_;
        dragX_ = m->position().x();
        const double plotW = std::max(1.0, chart_->plotArea().width());
        PanBy(-int64_t(dx / plotW * double(t1_ - t0_)));
      }
      // The read-out updates on every move, whether or not a drag is in progress.
      ShowCursorAt(TimeAtPixel(view_->mapToScene(m->position().toPoint()).x()));
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (dragging_) {
        dragging_ = false;
        view_->viewport()->unsetCursor();
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(Watched, e);
}

void TLnz2TrendWin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(HelpContext);
    return;
  }
  // Arrow keys pan by a tenth of the width. Plus and minus zoom about the centre by 0.8 and 1.25,
  // which undo each other. End returns to following.
  const int64_t step = (t1_ - t0_) / 10;
  switch (e->key()) {
    case Qt::Key_Left: PanBy(-step); return;
    case Qt::Key_Right: PanBy(step); return;
    case Qt::Key_Plus: ZoomAt((t0_ + t1_) / 2, 0.8); return;
    case Qt::Key_Minus: ZoomAt((t0_ + t1_) / 2, 1.25); return;
    case Qt::Key_End: SetSpanIndex(spanIndex_); return;
    default: QWidget::keyPressEvent(e);
  }
}

// Writes the stored samples in the view, not the reduced drawn points, with four decimals and CRLF
// line ends. The value columns follow the series order given in the header. QSaveFile only
// replaces the target on commit, so a failed export leaves any existing file as it was.
bool TLnz2TrendWin::ExportCsv(const QString& Path) const {
  QSaveFile f(Path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray out = "Time,Current1 (A),Demand1 (A),Current2 (A),Demand2 (A)\r\n";
  for (size_t i = data_.LowerBound(t0_); i < data_.Size() && data_.TimeAt(i) <= t1_; ++i) {
    TLnz2OutputSample s;
    s.TimeMs = data_.TimeAt(i);
    out += QDateTime::fromMSecsSinceEpoch(s.TimeMs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    for (int k = 0; k < tsCount; ++k) out += ',' + QByteArray::number(data_.ValueAt(k, i), 'f', 4);
    out += "\r\n";
  }
  return f.write(out) == out.size() && f.commit();
}

bool TLnz2TrendWin::ExportPng(const QString& Path) {
  // Grabs the chart view as shown, including the cursor line.
  return view_->grab().save(Path, "PNG");
}

void TLnz2TrendWin::bnExportClick() {
  const QString start = folder_ + stem_ + QStringLiteral("_trend.csv");
  const QString path = GetSaveFileName(QStringLiteral("Export trend"),
                                       QStringLiteral("CSV file|*.csv|PNG picture|*.png"), QStringLiteral("csv"),
                                       start);
  if (path.isEmpty()) return;
  // A .png name in any letter case gives a picture; any other name gives CSV.
  const bool ok = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? ExportPng(path) : ExportCsv(path);
  if (!ok) ShowMessageDlg(QStringLiteral("Cannot write %1").arg(path), mtError, mbOK);
}
