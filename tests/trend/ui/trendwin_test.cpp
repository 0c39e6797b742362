// The trend window as the operator uses it: a recorded shift, zoom, pan, gaps, export; and the
// controller window writing the record it shows.
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "common/scripted_responder.h"
#include "common/test_env.h"
#include "trend/Lnz2_outputlog.h"
#include "trend/ui/Lnz2_trendwin.h"
#include "window/Lnz2_psutrend.h"
#include "window/ui/window_fixture.h"

namespace {

// One minute in milliseconds, the unit of every time stamp, view bound and span these tests
// compare.
constexpr int64_t kMinute = 60000;

// Builds a millisecond time stamp on one fixed day, so differences are exact: At(20, 30) - At(20,
// 0) is 30 * kMinute, or 1800000.
int64_t At(int h, int m, int s = 0) { return QDateTime(QDate(2026, 12, 12), QTime(h, m, s)).toMSecsSinceEpoch(); }

// 20:00 to 21:00 a ramp on supply 1, the link lost from 20:30 to 20:40.
class RecordedShift : public ::testing::Test {
 protected:
  // Writes one sample every 500 ms from 20:00 to 21:00 inclusive, 7201 in all. The link counts as
  // lost from 20:30 up to but not including 20:40. Supply 1's current rises 0.1 A a minute, and
  // its demand steps at each whole minute. At 20:50:30, minutes is 50.5, so the current is 5.05 A
  // and the demand is 5.0 A. Supply 2 holds -1 A throughout.
  void SetUp() override {
    Folder = MakeTestFolder("trendwin") + "/Output log files/";
    TLnz2OutputLog log(Folder, "Q1 doublet");
    for (int64_t t = At(20, 0); t <= At(21, 0); t += 500) {
      TLnz2OutputSample s;
      s.TimeMs = t;
      s.Connected = t < At(20, 30) || t >= At(20, 40);
      const double minutes = double(t - At(20, 0)) / kMinute;
      s.Current[0] = minutes * 0.1;
      s.Demand[0] = std::floor(minutes) * 0.1;
      s.Current[1] = s.Demand[1] = -1.0;
      s.OutputOn[0] = s.OutputOn[1] = true;
      // ASSERT inside the loop ends SetUp at the first sample the log refuses.
      ASSERT_TRUE(log.Record(s));
    }
  }
  // The clock is set before anything is loaded, so the view's end is Now. The window is shown and
  // exposed before LoadHistory, so the plot's width is known when the points are reduced.
  std::unique_ptr<TLnz2TrendWin> Open() {
    auto w = std::make_unique<TLnz2TrendWin>(nullptr, "Q1 doublet", Folder, "Q1 horizontal", "Q1 vertical");
    w->SetClock([this] { return Now; });
    w->resize(1000, 600);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->SetSpanIndex(1);  // 1 hour
    w->LoadHistory();
    return w;
  }
  QString Folder;
  // One second after the last sample, so the one-hour view runs from 20:00:01 to 21:00:01.
  int64_t Now = At(21, 0, 1);
};

TEST_F(RecordedShift, OpensOnTheLastHourWithTheLostLinkAsAGap) {
  auto w = Open();
  EXPECT_EQ(w->ViewEnd(), Now);
  EXPECT_EQ(w->ViewEnd() - w->ViewStart(), 60 * kMinute);
  EXPECT_TRUE(w->Following());
  const auto readback = w->DrawnSeries(tsCurrent1);
  // The lost link splits supply 1's readback into two drawn stretches.
  ASSERT_EQ(readback.size(), 2u) << "before and after the lost link, not a line across it";
  EXPECT_LE(readback[0].back().x(), double(At(20, 30)));
  EXPECT_GE(readback[1].front().x(), double(At(20, 40)));
  // Reduced to the plot's width: far fewer points than the 6000 recorded, ends kept.
  EXPECT_LT(readback[0].size() + readback[1].size(), 4000u);
  // The last sample, at 21:00, is 60 minutes * 0.1 = 6.0 A.
  EXPECT_NEAR(readback[1].back().y(), 6.0, 0.01);
  auto* axis = qobject_cast<QDateTimeAxis*>(w->View()->chart()->axes(Qt::Horizontal).first());
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->min().toMSecsSinceEpoch(), w->ViewStart());
  EXPECT_EQ(axis->max().toMSecsSinceEpoch(), w->ViewEnd());

  // 20:35 falls inside the lost stretch, where no sample is connected.
  w->ShowCursorAt(At(20, 35));
  EXPECT_TRUE(w->CursorText().contains("no record")) << w->CursorText().toStdString();
  w->ShowCursorAt(At(20, 50));
  // At 20:50 minutes is exactly 50, so both the current and floor(50) * 0.1 are 5.000 A.
  EXPECT_TRUE(w->CursorText().contains("Q1 horizontal: 5.000 A (demand 5.000 A)")) << w->CursorText().toStdString();
}

TEST_F(RecordedShift, WheelZoomsAndDragPansTheTimeAxisOnly) {
  auto w = Open();
  QWidget* vp = w->View()->viewport();
  const QPointF centre(vp->width() / 2.0, vp->height() / 2.0);
  const int64_t before = w->ViewEnd() - w->ViewStart();
  // One wheel notch (angle delta 120) at the plot's centre. The span shrinks to 0.8 of 60 minutes,
  // 48 minutes, within 2 ms of rounding.
  QWheelEvent wheel(centre, vp->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(vp, &wheel);
  const int64_t zoomed = w->ViewEnd() - w->ViewStart();
  EXPECT_NEAR(double(zoomed), before * 0.8, 2.0);
  EXPECT_FALSE(w->Following()) << "zooming about the middle leaves 'now' out of view";

  const int64_t start = w->ViewStart();
  // A 200-pixel drag to the right moves the view to earlier times and keeps the zoomed span
  // unchanged.
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  QTest::mouseMove(vp, (centre + QPointF(200, 0)).toPoint());
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, (centre + QPointF(200, 0)).toPoint());
  EXPECT_LT(w->ViewStart(), start) << "dragging to the right shows earlier times";
  EXPECT_EQ(w->ViewEnd() - w->ViewStart(), zoomed);
  auto* axis = qobject_cast<QDateTimeAxis*>(w->View()->chart()->axes(Qt::Horizontal).first());
  EXPECT_EQ(axis->min().toMSecsSinceEpoch(), w->ViewStart());
  // Every drawn point of the view is a recorded one inside (or just beside) the view.
  for (const auto& stretch : w->DrawnSeries(tsDemand1))
    for (const QPointF& p : stretch) {
      // A minute's slack on either side allows for the points just outside the view that join the
      // line to its edges.
      EXPECT_GE(p.x(), double(w->ViewStart() - kMinute));
      EXPECT_LE(p.x(), double(w->ViewEnd() + kMinute));
    }

  // Looked up by object name, so the button must keep the name "bnNow".
  QPushButton* now = w->findChild<QPushButton*>("bnNow");
  ASSERT_TRUE(now);
  QTest::mouseClick(now, Qt::LeftButton);
  EXPECT_TRUE(w->Following()) << "'Now' follows the present again";
  EXPECT_EQ(w->ViewEnd(), Now);
}

TEST_F(RecordedShift, ExportWritesTheShownSpan) {
  auto w = Open();
  // A one-minute view from 20:10 to 20:11.
  w->SetView(At(20, 10), At(20, 11));
  const QString file = MakeTestFolder("export") + "/span.csv";
  // The scripted responder answers the "Export trend" save dialog with this file name.
  TScriptedResponder dialogs;
  dialogs.ExpectSaveFile("Export trend", file);
  w->bnExportClick();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Splitting on '\n' leaves each line's '\r', so the rows are expected to end in CR LF.
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_GE(lines.size(), 60) << "a line per recorded change: 0.1 A a minute is logged every second";
  EXPECT_EQ(lines[0], "Time,Current1 (A),Demand1 (A),Current2 (A),Demand2 (A)\r");
  // At 20:10:00 minutes is 10, so both the current and the demand are 1.0000 A, and supply 2 is
  // -1.0000 A.
  EXPECT_TRUE(lines[1].startsWith("2026-12-12T20:10:00.000,1.0000,1.0000,-1.0000,-1.0000")) << lines[1].toStdString();
}

// The controller window writes what it reads back, and its "Trend" button shows it.
class ControllerRecord : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    Folder = MakeTestFolder("psutrend") + "/Output log files/";
    // The lambda captures this, so the window reads Folder whenever it asks for the output log
    // folder.
    PsuWinHooks().OutputLogFolder = [this] { return Folder; };
  }
  QString Folder;
};

TEST_F(ControllerRecord, ConnectedReadbacksGoToTodaysFileAndTheLossEndsThem) {
  ConnectedUnderComputerControl();
  Win->SpinnerStepped(0, 2.5);
  Settle(400);
  Win->Refresh();
  // The daily file is named from today's date as yyyyMMdd, then "_", the description, and ".csv".
  const QString file = Folder + QDate::currentDate().toString("yyyyMMdd") + "_Q1 doublet.csv";
  // Disconnecting is what writes the last row, with Connected 0.
  QTest::mouseClick(Win->bnConnect, Qt::LeftButton);  // Disconnect
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Time,Connected"));
  bool sawDemand = false;
  // A row counts when it has a ",1," field (connected) and the new demand written with four
  // decimals.
  for (const QByteArray& l : lines) sawDemand |= l.contains(",1,") && l.contains(",2.5000,");
  EXPECT_TRUE(sawDemand) << "the new demand is on record";
  // The last row has a time stamp containing 'T', and its second field, Connected, is 0.
  EXPECT_TRUE(lines.back().contains("T") && lines.back().split(',')[1] == "0") << lines.back().toStdString();

  QTest::mouseClick(Win->bnTrend, Qt::LeftButton);
  TLnz2TrendWin* trend = Win->Trend->Window();
  ASSERT_TRUE(trend);
  EXPECT_EQ(trend->windowTitle(), "Q1 doublet trend");
  EXPECT_GE(trend->Data().Size(), 1u) << "the recorded stretch is loaded (samples of the same millisecond count once)";
}

}  // namespace
