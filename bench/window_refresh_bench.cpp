// The cost of one refresh of a connected controller window (virtual supply), steady and while
// the read-backs change. Run with QT_QPA_PLATFORM=offscreen (set when unset).
#include <QApplication>
#include <QEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "control/Lnz2_psuctrl.h"
#include "window/Lnz2_psuwin.h"

namespace {

// Counts the paint events of a window's widgets, reported with each benchmark.
struct PaintCounter : QObject {
  long Paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
  void Watch(QWidget* w) {
    for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
  }
};

// A shown, connected window under computer control with both outputs on.
std::unique_ptr<TLnz2PsuWin> ConnectedWindow() {
  TCtrlDef d = NewControllerDefaults();
  WriteText(d.LongDescr, "Bench");
  d.ConnectType = connVirtual;
  d.PollingMode = pmTimer;
  auto w = std::make_unique<TLnz2PsuWin>(nullptr, d);
  w->Engine->SetSimTimerEnabled(false);
  w->show();
  w->ConnectController();
  w->tmDraw->stop();  // the benchmark drives the refresh itself
  for (int k = 0; k < 12; ++k) w->Engine->PollDevice();
  w->tbControl->setValue(1);
  for (int k = 0; k < 12; ++k) w->Engine->PollDevice();
  const double v[7] = {20, 10, 0, 0, 0, 0, 0};
  w->ApplySettings(v, 2);
  for (int k = 0; k < 200; ++k) w->Engine->PollDevice();
  w->Refresh();
  QApplication::processEvents();
  return w;
}

void BM_RefreshSteady(benchmark::State& state) {
  auto w = ConnectedWindow();
  for (auto _ : state) {
    w->Refresh();
  }
}
BENCHMARK(BM_RefreshSteady);

// Refresh plus the painting it causes, nothing changed.
void BM_RefreshSteadyWithEvents(benchmark::State& state) {
  auto w = ConnectedWindow();
  PaintCounter paints;
  paints.Watch(w.get());
  for (auto _ : state) {
    w->Refresh();
    QApplication::processEvents();
  }
  state.counters["paints/iter"] = benchmark::Counter(double(paints.Paints) / state.iterations());
}
BENCHMARK(BM_RefreshSteadyWithEvents);

// Both supplies ramping with the strength page shown: its read-backs follow the supplies, so
// every refresh changes figures that are then repainted. Timed: the virtual supply's poll (one
// tick, reading the new state) with the refresh it causes, and the painting.
void BM_RefreshRampingWithPaint(benchmark::State& state) {
  auto w = ConnectedWindow();
  w->pgc->setCurrentIndex(1);
  QApplication::processEvents();
  PaintCounter paints;
  paints.Watch(w.get());
  bool up = true;
  for (auto _ : state) {
    if (w->Engine->Ramp[0] == 0 && w->Engine->Ramp[1] == 0) {
      state.PauseTiming();
      const double v[7] = {up ? 80.0 : 5.0, up ? 60.0 : 3.0, 0, 0, 0, 0, 0};
      w->ApplySettings(v, 2);
      up = !up;
      state.ResumeTiming();
    }
    w->Engine->PollDevice();
    QApplication::processEvents();
  }
  state.counters["paints/iter"] = benchmark::Counter(double(paints.Paints) / state.iterations());
}
BENCHMARK(BM_RefreshRampingWithPaint);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("Timed, one connected virtual controller window (offscreen), per iteration:\n"
              "  BM_RefreshSteady: one Refresh() call, nothing changed, no event processing;\n"
              "  BM_RefreshSteadyWithEvents: Refresh() and the events it posts, painting included;\n"
              "  BM_RefreshRampingWithPaint: one poll of the ramping virtual supply (the refresh it\n"
              "    causes) and the events it posts, painting included.\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
