// The cost of one refresh of a connected controller window (virtual supply), steady and while
// the read-backs change. Run with QT_QPA_PLATFORM=offscreen (set when unset).
#include <QApplication>
#include <QSlider>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

#include "control/Lnz2_psuctrl.h"
#include "window/Lnz2_psuwin.h"

namespace {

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
  for (auto _ : state) {
    w->Refresh();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RefreshSteadyWithEvents);

// A supply ramping: new read-backs every time, figures repainted.
void BM_RefreshRampingWithPaint(benchmark::State& state) {
  auto w = ConnectedWindow();
  bool up = true;
  for (auto _ : state) {
    state.PauseTiming();
    if (w->Engine->Ramp[0] == 0 && w->Engine->Ramp[1] == 0) {
      const double v[7] = {up ? 80.0 : 5.0, up ? 60.0 : 3.0, 0, 0, 0, 0, 0};
      w->ApplySettings(v, 2);
      up = !up;
    }
    w->Engine->PollDevice();  // one tick: about 1.5 A further (and refreshes once itself)
    QApplication::processEvents();
    state.ResumeTiming();
    w->Refresh();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RefreshRampingWithPaint);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
