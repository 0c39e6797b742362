// User-interface thread load: twenty connected virtual controllers, each refreshed every
// 100 ms with its supply simulation ticking every 10 ms, as in the program, and polled every
// 100 ms (both poll delays) so that the windows follow a ramp as it happens. Measures the CPU
// time the user-interface thread spends per second of wall time, once with all currents settled
// and once with all supplies ramping; a sample of the read-backs shows that they did move in the
// ramping run and stood still in the settled one. Run with QT_QPA_PLATFORM=offscreen (set when
// unset).
#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "control/Lnz2_psuctrl.h"
#include "window/Lnz2_psuwin.h"

namespace {

double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop for Seconds and returns UI-thread CPU ms per wall second; counts how often
// the first window's read-back of supply 1 changed between two samples 100 ms apart.
double LoadPerSecond(int Seconds, const TLnz2PsuWin& Watched, int* ReadBackChanges) {
  double last = Watched.Engine->Current[0];
  *ReadBackChanges = 0;
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, [&] {
    if (Watched.Engine->Current[0] != last) ++*ReadBackChanges;
    last = Watched.Engine->Current[0];
  });
  sample.start(100);
  const double cpu0 = ThreadCpuMs();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(Seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  return (ThreadCpuMs() - cpu0) / (wall.elapsed() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = 20, seconds = 5;

  std::vector<std::unique_ptr<TLnz2PsuWin>> windows;
  for (int k = 0; k < count; ++k) {
    TCtrlDef d = NewControllerDefaults();
    WriteText(d.LongDescr, QString("Q%1").arg(k + 1));
    d.ConnectType = connVirtual;
    d.PollingMode = pmTimer;
    d.PollDelay[0] = d.PollDelay[1] = 100;
    auto w = std::make_unique<TLnz2PsuWin>(nullptr, d);
    w->move(20 * k, 20 * k);
    // Half of them on the strength page, whose read-backs change while the supplies ramp.
    if (k % 2) w->pgc->setCurrentIndex(1);
    w->show();
    w->ConnectController();
    windows.push_back(std::move(w));
  }
  Spin(400);
  for (auto& w : windows) w->tbControl->setValue(1);
  Spin(400);
  for (auto& w : windows) {
    const double v[7] = {10, 5, 0, 0, 0, 0, 0};
    w->ApplySettings(v, 2);
  }
  Spin(1500);

  int settledChanges = 0, rampingChanges = 0;
  const double idle = LoadPerSecond(seconds, *windows[0], &settledChanges);

  // Ramp between two far-apart pairs: about 15 A/s, so every supply keeps moving.
  bool up = true;
  QTimer flip;
  auto swing = [&] {
    for (auto& w : windows) {
      const double v[7] = {up ? 95.0 : 5.0, up ? 90.0 : 2.0, 0, 0, 0, 0, 0};
      w->ApplySettings(v, 2);
    }
    up = !up;
  };
  swing();
  QObject::connect(&flip, &QTimer::timeout, swing);
  flip.start(6000);
  const double ramping = LoadPerSecond(seconds, *windows[0], &rampingChanges);

  std::printf("window_load_bench: %d connected virtual controllers, refresh and poll every 100 ms\n", count);
  std::printf("timed: CPU time of the user-interface thread over %d s of its event loop, per wall second\n",
              seconds);
  std::printf("  settled : %6.1f ms per second (%.1f %%), read-back changed %d times in %d samples\n", idle,
              idle / 10, settledChanges, seconds * 10);
  std::printf("  ramping : %6.1f ms per second (%.1f %%), read-back changed %d times in %d samples\n", ramping,
              ramping / 10, rampingChanges, seconds * 10);
  if (rampingChanges < seconds * 2) std::printf("  WARNING: the supplies hardly ramped; the ramping figure is not one\n");
  for (auto& w : windows) w->DisconnectController();
  return 0;
}
