/*
 * Tests the trend store that keeps output samples in time order and reduces one series to a
 * bounded set of points for drawing. Samples go in through Append. A disconnected sample, or a
 * time step beyond MaxLineGapMs, starts a new stretch, and GapBefore reports that per index.
 * Reduce divides a time window into columns and returns one point list per stretch, using real
 * samples only. LoadFile fills the store from a file the output log wrote.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <random>

#include "common/test_env.h"
#include "trend/Lnz2_trenddata.h"

namespace {

// Demand is current plus 1 and channel 2 is negated. So S(t, 5) has Demand2 = −6 and S(t, 6) has
// Demand2 = −7.
TLnz2OutputSample S(int64_t t, double i1, bool connected = true) {
  TLnz2OutputSample s;
  s.TimeMs = t;
  s.Connected = connected;
  s.Current[0] = i1;
  s.Demand[0] = i1 + 1;
  s.Current[1] = -i1;
  s.Demand[1] = -i1 - 1;
  return s;
}

// The same data, reduced and by brute force: every column of every stretch keeps its minimum and
// maximum, no reduced point is invented, no line crosses a gap.
TEST(TrendReduction, KeepsEachColumnsMinimumAndMaximumOnRandomData) {
  // A fixed seed makes every round repeatable.
  std::mt19937 rng(4711);
  for (int round = 0; round < 20; ++round) {
    TLnz2TrendData d;
    std::uniform_real_distribution<double> val(-10, 10);
    std::uniform_int_distribution<int> step(1, 900);
    std::uniform_int_distribution<int> event(0, 400);
    int64_t t = 1'000'000;
    std::vector<TLnz2OutputSample> raw;
    for (int i = 0; i < 5000; ++i) {
      t += step(rng);
      const int e = event(rng);
      // About one step in 401 adds a disconnected sample that is kept out of raw; another adds a
      // time jump past MaxLineGapMs.
      if (e == 0) d.Append(S(t, 0, false));             // link lost
      if (e == 1) t += TLnz2TrendData::MaxLineGapMs + 1;  // program not running
      raw.push_back(S(t, val(rng)));
      d.Append(raw.back());
    }
    // The window runs from the sample at 20 % to the one at 80 % of raw.
    const int64_t T0 = raw[raw.size() / 5].TimeMs, T1 = raw[raw.size() * 4 / 5].TimeMs;
    // The column count changes each round: 100, 117, 134 and so on.
    const int columns = 100 + round * 17;
    const auto stretches = d.Reduce(tsCurrent1, T0, T1, columns);
    ASSERT_FALSE(stretches.empty());

    // Brute force: group the raw samples in range (plus one each side) by stretch and column.
    size_t lo = d.LowerBound(T0);
    if (lo > 0) --lo;
    // LowerBound(T1 + 1) is the first index after T1, so hi is an exclusive end.
    size_t hi = d.LowerBound(T1 + 1);
    if (hi < d.Size()) ++hi;
    std::vector<std::vector<std::pair<int64_t, double>>> expectMinMax;  // per stretch: per column key
    size_t stretchNo = 0;
    // Out-of-window times get −1 or columns + 1. Inside, the index is proportional and capped at
    // columns: with 100 columns, the midpoint maps to 50 and T1 maps to 100.
    const auto colOf = [&](int64_t tt) -> int64_t {
      if (tt < T0) return -1;
      if (tt > T1) return columns + 1;
      return std::min<int64_t>(columns, int64_t(double(tt - T0) * columns / double(T1 - T0)));
    };
    for (size_t i = lo; i < hi; ++i) {
      // Each gap moves to the next reduced stretch, so every raw sample is checked against its own
      // stretch.
      if (i > lo && d.GapBefore(i)) ++stretchNo;
      ASSERT_LT(stretchNo, stretches.size());
      const auto& red = stretches[stretchNo];
      const int64_t c = colOf(d.TimeAt(i));
      // If no reduced point shares the sample's column, mn and mx stay at ±1e300 and the checks
      // below fail.
      double mn = 1e300, mx = -1e300;
      for (const auto& p : red) {
        if (colOf(p.TimeMs) == c) mn = std::min(mn, p.Value), mx = std::max(mx, p.Value);
      }
      // The raw value lies within what the reduced column shows.
      ASSERT_LE(mn, d.ValueAt(tsCurrent1, i));
      ASSERT_GE(mx, d.ValueAt(tsCurrent1, i));
    }
    // Every returned stretch must be matched by the raw data's gaps.
    ASSERT_EQ(stretchNo + 1, stretches.size());
    for (const auto& red : stretches) {
      // colOf has columns + 3 possible keys, from −1 to columns + 1, with at most a minimum and a
      // maximum each.
      ASSERT_LE(red.size(), size_t(2 * (columns + 3)));
      for (size_t k = 0; k < red.size(); ++k) {
        if (k) {
          ASSERT_LT(red[k - 1].TimeMs, red[k].TimeMs);
        }
        // Each reduced point must match a stored sample exactly, in both time and value.
        const size_t i = d.LowerBound(red[k].TimeMs);
        ASSERT_LT(i, d.Size());
        ASSERT_EQ(d.TimeAt(i), red[k].TimeMs);
        ASSERT_EQ(d.ValueAt(tsCurrent1, i), red[k].Value);  // a real sample, not an invented one
      }
    }
  }
}

TEST(TrendReduction, ALostLinkIsAGapNotALine) {
  TLnz2TrendData d;
  d.Append(S(1000, 1));
  d.Append(S(2000, 2));
  d.Append(S(3000, 0, false));  // lost
  d.Append(S(60000, 5));        // back
  d.Append(S(61000, 6));
  // Stretch 0 holds the samples at 1000 and 2000. The lost sample adds no point, and stretch 1
  // starts at 60000 with Demand2 −5 − 1 = −6.
  const auto r = d.Reduce(tsDemand2, 0, 100000, 500);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].size(), 2u);
  EXPECT_EQ(r[1].front().TimeMs, 60000);
  EXPECT_EQ(r[1].front().Value, -6);
}

TEST(TrendData, ReadsAFileWrittenByTheOutputLogAndSkipsItsBrokenLines) {
  const QString folder = MakeTestFolder("trendfile");
  TLnz2OutputLog log(folder, "Q1");
  const int64_t t0 = QDateTime(QDate(2026, 12, 12), QTime(10, 0)).toMSecsSinceEpoch();
  // 50 samples 500 ms apart, with Current1 from 0 to 0.49.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(log.Record(S(t0 + i * 500, i * 0.01)));
  const QString file = log.FileFor(QDate(2026, 12, 12));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // An appended unreadable line must be skipped, leaving exactly 50 samples.
    f.write("garbage line\r\n");
  }
  TLnz2TrendData d;
  QString error;
  ASSERT_TRUE(d.LoadFile(file, &error)) << error.toStdString();
  ASSERT_EQ(d.Size(), 50u);
  EXPECT_EQ(d.TimeAt(49), t0 + 49 * 500);
  EXPECT_NEAR(d.ValueAt(tsCurrent1, 49), 0.49, 1e-9);
  // Demand2 of the last sample is −0.49 − 1 = −1.49.
  EXPECT_NEAR(d.ValueAt(tsDemand2, 49), -1.49, 1e-9);
  // The first loaded sample always starts a stretch.
  EXPECT_TRUE(d.GapBefore(0));
  EXPECT_FALSE(d.GapBefore(1));
}

}  // namespace
