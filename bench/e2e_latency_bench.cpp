// Latency from the operator's click on a spinner digit to the first byte of the resulting set
// command at the supply, over a serial link in background mode and over TCP, measured side by
// side in one run against the supply simulator. The click time is taken on CLOCK_MONOTONIC just
// before the click; the simulator (psu-sim --monotonic) logs when the command's first byte
// arrived on the same clock.
//
// The step goes out at the window's next 100 ms refresh tick, so the expected median is about
// half a tick plus the time on the wire.
//
// Usage: e2e_latency_bench [--steps N]   (N per link, default 200, at least 20)

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "e2e_bench_util.h"

using namespace e2ebench;

namespace {

struct TSeries {
  TController* C;
  std::vector<double> LatencyMs;
  int Lost = 0;
  int Sent = 0;  // set commands seen so far
};

// The arrival times of the set commands for channel 1 the simulator has logged so far.
std::vector<double> SetCommandTimes(const TE2eSim& Sim) {
  std::vector<double> t;
  for (const TE2eLogEntry& e : Sim.Entries())
    if (e.Kind == "rx" && e.Text.rfind("G1,", 0) == 0) t.push_back(e.Seconds);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int steps = 200;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--steps") && i + 1 < argc) steps = std::max(20, std::atoi(argv[++i]));
  }
  QApplication app(argc, argv);
  AnswerMessageBoxesOnConsole();

  // A fast supply: every step has settled long before the next one, so no step waits for a
  // ramp; only the refresh tick stands between the click and the command.
  const QStringList sim = {"--monotonic", "--rate", "1000000"};
  TController serial, tcp;
  if (!serial.Open(TLinkKind::SerialBackground, "Latency serial", sim, 500, 5000) ||
      !tcp.Open(TLinkKind::Tcp, "Latency TCP", sim, 500, 5000)) {
    std::fprintf(stderr, "cannot start the simulators or connect (psu-sim at %s)\n", PSU_SIM_PATH);
    return 1;
  }
  for (TController* c : {&serial, &tcp}) {
    if (!PumpUntil([&] { return c->ShowsManual(); }, 15000)) {
      std::fprintf(stderr, "%s: no status from the supply\n", KindName(c->Kind));
      return 1;
    }
    c->ChooseComputerControl();
  }
  for (TController* c : {&serial, &tcp}) {
    if (!PumpUntil([&] { return c->ShowsComputer() && c->Button(2, true)->isEnabled(); }, 15000)) {
      std::fprintf(stderr, "%s: computer control not reached\n", KindName(c->Kind));
      return 1;
    }
  }

  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> phase(0, 99);
  TSeries series[2] = {{&serial, {}, 0, 0}, {&tcp, {}, 0, 0}};
  for (TSeries& s : series) s.Sent = static_cast<int>(SetCommandTimes(s.C->Sim).size());

  for (int k = 0; k < 2 * steps; ++k) {
    TSeries& s = series[k % 2];
    // Land the click anywhere within the refresh tick.
    Pump(phase(rng) + 1);
    const bool up = (k / 2) % 2 == 0;  // +0.1 A, then back: 0.1 A <-> 0 A
    QPushButton* b = s.C->Button(2, up);
    if (!b->isEnabled()) {
      ++s.Lost;
      continue;
    }
    const double t0 = MonotonicSeconds();
    QTest::mouseClick(b, Qt::LeftButton);
    std::vector<double> times;
    const bool arrived = PumpUntil(
        [&] {
          times = SetCommandTimes(s.C->Sim);
          return static_cast<int>(times.size()) > s.Sent;
        },
        3000);
    if (!arrived) {
      ++s.Lost;
      continue;
    }
    s.Sent = static_cast<int>(times.size());
    s.LatencyMs.push_back((times[s.Sent - 1] - t0) * 1000.0);
  }

  std::printf("Spinner step to first byte at the supply (%d steps per link, poll delays 500/5000 ms)\n", steps);
  std::printf("timed: from just before the click on the digit (CLOCK_MONOTONIC) to the time psu-sim logged\n"
              "  the first byte of the resulting set command (same clock)\n");
  std::printf("%-20s %8s %11s %11s %11s %6s\n", "link", "steps", "median ms", "p99 ms", "max ms", "lost");
  for (const TSeries& s : series) {
    std::printf("%-20s %8zu %11.2f %11.2f %11.2f %6d\n", KindName(s.C->Kind), s.LatencyMs.size(),
                Percentile(s.LatencyMs, 50), Percentile(s.LatencyMs, 99), Percentile(s.LatencyMs, 100), s.Lost);
  }
  std::printf("goal: median near 50 ms (half a 100 ms refresh tick) plus wire time\n");

  for (TController* c : {&serial, &tcp}) c->Win->DisconnectController();
  return 0;
}
