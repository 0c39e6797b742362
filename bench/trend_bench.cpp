// What the read-back history costs.
//  - output log: one Record() per refresh of a controller whose currents change every time (the
//    worst case, a line each call), timed from the call to its return, file growing from empty;
//  - trend window: a day recorded at the 500 ms poll (172,800 lines), timed from the start of
//    LoadHistory() to the first drawn view (opening), then from a pan's PanBy() to its redrawn
//    series (panning), and the memory the day's history takes.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "trend/Lnz2_outputlog.h"
#include "trend/ui/Lnz2_trendwin.h"

namespace {

long RssKb() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ')[0].toLong();
  return 0;
}

struct TStats { double mean, p99, max; };
TStats Stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {sum / double(v.size()), v[size_t(double(v.size() - 1) * 0.99)], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = dir.path() + "/Output log files/";
  const QDate day = QDate::currentDate();
  const int64_t midnight = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();

  // Output log: every call writes a line.
  std::vector<double> recordUs;
  {
    TLnz2OutputLog log(folder, "Bench record");
    TLnz2OutputSample s;
    s.Connected = true;
    QElapsedTimer t;
    for (int i = 0; i < 20000; ++i) {
      s.TimeMs = midnight + int64_t(i) * 100;
      s.Current[0] = std::fmod(i * 0.0125, 10.0);
      s.Demand[0] = s.Current[0];
      t.start();
      log.Record(s);
      recordUs.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
  }
  const TStats rec = Stats(recordUs);

  // A full day at the 500 ms poll, both supplies ramping up and down.
  {
    TLnz2OutputLog log(folder, "Bench day");
    TLnz2OutputSample s;
    s.Connected = true;
    s.OutputOn[0] = s.OutputOn[1] = true;
    for (int i = 0; i < 172800; ++i) {
      s.TimeMs = midnight + int64_t(i) * 500;
      s.Current[0] = 5 + 4 * std::sin(i * 0.001);
      s.Demand[0] = std::round(s.Current[0]);
      s.Current[1] = -3 + 2 * std::cos(i * 0.0007);
      s.Demand[1] = std::round(s.Current[1]);
      log.Record(s);
    }
  }
  const qint64 fileBytes = QFileInfo(folder + day.toString("yyyyMMdd") + "_Bench day.csv").size();

  const long rssBefore = RssKb();
  TLnz2TrendWin w(nullptr, "Bench day", folder, "PSU1", "PSU2");
  const int64_t endOfDay = midnight + 172800LL * 500;
  w.SetClock([&] { return endOfDay; });
  w.resize(1200, 700);
  w.show();
  app.processEvents();
  QElapsedTimer t;
  t.start();
  w.SetSpanIndex(3);  // 24 hours
  w.LoadHistory();
  app.processEvents();
  const double openMs = double(t.nsecsElapsed()) / 1e6;
  const long rssAfter = RssKb();

  std::vector<double> panMs;
  for (int i = 0; i < 40; ++i) {
    t.start();
    w.PanBy(i % 2 ? 600000 : -600000);
    app.processEvents();
    panMs.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  const TStats pan = Stats(panMs);

  std::printf("trend_bench: output log and trend window\n");
  std::printf("| measure | result |\n|---|---|\n");
  std::printf("| output log Record() with a line each call (20,000 calls), mean | %.1f us |\n", rec.mean);
  std::printf("| same, 99th percentile / longest | %.1f us / %.1f us |\n", rec.p99, rec.max);
  std::printf("| a day at 500 ms: lines, file size | 172,800, %.1f MB |\n", double(fileBytes) / 1e6);
  std::printf("| opening the trend on that day (LoadHistory to drawn 24 h view) | %.0f ms |\n", openMs);
  std::printf("| pan by 10 minutes on the 24 h view, mean / longest | %.1f ms / %.1f ms |\n", pan.mean, pan.max);
  std::printf("| history held for the day (4 series) | %.1f MB |\n", double(w.Data().MemoryBytes()) / 1e6);
  std::printf("| resident memory added by the open trend window | %.1f MB |\n", double(rssAfter - rssBefore) / 1024.0);
  return 0;
}
