#pragma once
// The trend window of one controller: both supplies' read-back (solid) and demand (dashed) against
// time, from the output log files and then live. Spans of 10 minutes to 24 hours, mouse-wheel zoom
// and drag to pan on the time axis, a cursor read-out, gaps where the record breaks off, and
// export of the shown span as CSV or PNG.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPointF;

#include "trend/Lnz2_trenddata.h"

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;
class QGraphicsLineItem;

class TLnz2TrendWin : public QWidget {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 190;
  static constexpr int64_t Spans[] = {10 * 60000LL, 60 * 60000LL, 8 * 3600000LL, 24 * 3600000LL};

  // Folder: the output log folder; FileStem: the controller's part of the file names.
  TLnz2TrendWin(QWidget* Parent, const QString& ControllerName, const QString& Folder,
                const QString& Supply1, const QString& Supply2);
  ~TLnz2TrendWin() override;

  // A clock for tests and benchmarks (milliseconds since the epoch).
  void SetClock(std::function<int64_t()> Now);
  // Reads today's file, and yesterday's too when the view reaches back past midnight.
  void LoadHistory();
  // A new sample from the controller window (what the output log has just written).
  void AddSample(const TLnz2OutputSample& Sample);

  void SetSpanIndex(int Index);  // 0..3 as in Spans; follows "now"
  // Shows T0..T1; the view follows new samples while it ends at "now".
  void SetView(int64_t T0, int64_t T1);
  void ZoomAt(int64_t Centre, double Factor);
  void PanBy(int64_t Ms);
  int64_t ViewStart() const { return t0_; }
  int64_t ViewEnd() const { return t1_; }
  bool Following() const { return following_; }

  bool ExportCsv(const QString& Path) const;
  bool ExportPng(const QString& Path);
  void bnExportClick();

  // Redraws the series for the present view (reduced to the plot's width).
  void Redraw();
  // The drawn stretches of one series (for tests): each a list of points.
  std::vector<std::vector<QPointF>> DrawnSeries(int Series) const;
  const TLnz2TrendData& Data() const { return data_; }
  QChartView* View() const { return view_; }
  QString CursorText() const;
  void ShowCursorAt(int64_t TimeMs);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* e) override;

 private:
  QLineSeries* SeriesFor(int Series, size_t Stretch);
  void LoadDay(const QDate& Day);
  int PlotWidth() const;
  int64_t TimeAtPixel(double X) const;

  QString name_, folder_, stem_, supply_[2];
  std::function<int64_t()> now_;
  TLnz2TrendData data_;
  QDate firstLoadedDay_;
  int64_t t0_ = 0, t1_ = 0;
  bool following_ = true;
  int spanIndex_ = 0;

  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QDateTimeAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  std::vector<QLineSeries*> pool_[tsCount];
  QComboBox* cbSpan = nullptr;
  QPushButton* bnNow = nullptr;
  QPushButton* bnExport = nullptr;
  QLabel* lbCursor = nullptr;
  QGraphicsLineItem* cursorLine_ = nullptr;
  int64_t cursorTime_ = -1;
  QTimer* tmFollow = nullptr;
  bool dragging_ = false;
  double dragX_ = 0;
};
