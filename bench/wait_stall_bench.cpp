// One silent supply in serial wait mode among twenty polling controllers: how long is the
// user-interface thread kept from its event loop? The wait-mode controller polls its
// simulator on a pseudo-terminal; after a live phase the simulator is told to answer nothing,
// so every poll runs the reset rule (six unanswered status requests, five closings with a
// one-second pause and a reopening). The other controllers are half serial background, half TCP,
// all answering and polling at the "Active" rate.
//
// Measured per run: the longest gap between the beats of a 1 ms timer (goal: under 20 ms), the
// status requests the silent supply ignored (six per poll with its five resets), and the status
// requests the other supplies got.
// Two runs: the link worker as the program uses it, and, for comparison, the wait-mode
// exchanges on the user-interface thread (the worker switched off before connecting).
//
// Usage: wait_stall_bench [--seconds N] [--controllers N] [--no-compare]
//   --seconds      length of the silent phase of each run (default 15: about two poll cycles of
//                  five resets each)
//   --controllers  how many controllers in all, the wait-mode one included (default 20)
//   --no-compare   skip the run without the worker

#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "e2e_bench_util.h"

using namespace e2ebench;

namespace {

struct TRun {
  const char* Name;
  bool Ok = false;
  double MaxGapLiveMs = 0;
  double MaxGapSilentMs = 0;
  int Unanswered = 0;  // status requests the silent supply ignored
  double OtherPollsPerSecond = 0;
};

int StatusRequests(const std::vector<std::unique_ptr<TController>>& Cs, size_t From) {
  int n = 0;
  for (size_t i = From; i < Cs.size(); ++i) n += Cs[i]->Sim.Count("rx", "S");
  return n;
}

TRun Run(const char* Name, bool Worker, int Seconds, int Count) {
  TRun r;
  r.Name = Name;
  std::vector<std::unique_ptr<TController>> cs;
  // First the wait-mode controller, then the others.
  for (int k = 0; k < Count; ++k) {
    auto c = std::make_unique<TController>();
    const TLinkKind kind = k == 0 ? TLinkKind::SerialWait : (k % 2 ? TLinkKind::Tcp : TLinkKind::SerialBackground);
    auto prepare = [&, k](TLnz2PsuWin& W) {
      if (k == 0) W.Engine->SetLinkWorkerEnabled(Worker);
    };
    if (!c->Open(kind, QStringLiteral("Stall %1").arg(k + 1), {}, 500, 500, prepare)) {
      std::fprintf(stderr, "controller %d (%s) did not connect (psu-sim at %s)\n", k + 1, KindName(kind), PSU_SIM_PATH);
      return r;
    }
    c->Win->move(15 * k, 15 * k);
    cs.push_back(std::move(c));
  }
  for (auto& c : cs) {
    if (!PumpUntil([&] { return c->ShowsManual(); }, 20000)) {
      std::fprintf(stderr, "%s: no status from its supply\n", KindName(c->Kind));
      return r;
    }
  }
  Pump(1000);

  {
    TE2eHeartbeat heartbeat;
    Pump(3000);
    r.MaxGapLiveMs = heartbeat.MaxGapMs();
  }

  cs[0]->Sim.Control("silent");
  const int polls0 = StatusRequests(cs, 1);
  TE2eHeartbeat heartbeat;
  const double t0 = MonotonicSeconds();
  Pump(Seconds * 1000);
  const double took = MonotonicSeconds() - t0;
  r.MaxGapSilentMs = heartbeat.MaxGapMs();
  r.OtherPollsPerSecond = (StatusRequests(cs, 1) - polls0) / took;
  r.Unanswered = cs[0]->Sim.Count("rx-ignored", "S");
  r.Ok = true;
  for (auto& c : cs) c->Win->DisconnectController();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int seconds = 15, count = 20;
  bool compare = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--controllers") && i + 1 < argc) count = std::max(2, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--no-compare")) compare = false;
    else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--controllers N] [--no-compare]\n", argv[0]);
      return 2;
    }
  }
  QApplication app(argc, argv);
  AnswerMessageBoxesOnConsole();

  std::vector<TRun> runs;
  runs.push_back(Run("link worker", true, seconds, count));
  if (compare) runs.push_back(Run("UI thread", false, seconds, count));

  std::printf("%d controllers: 1 serial wait (silent after 3 s), %d serial background, %d TCP; poll 500/500 ms; "
              "%d s silent\n", count, (count - 1) - count / 2, count / 2, seconds);
  std::printf("%-12s %18s %20s %12s %18s\n", "wait mode on", "max stall live ms", "max stall silent ms", "unanswered",
              "other polls per s");
  int status = 0;
  for (const TRun& r : runs) {
    if (!r.Ok) {
      std::printf("%-12s did not run\n", r.Name);
      status = 1;
      continue;
    }
    std::printf("%-12s %18.2f %20.2f %12d %18.1f\n", r.Name, r.MaxGapLiveMs, r.MaxGapSilentMs, r.Unanswered,
                r.OtherPollsPerSecond);
  }
  std::printf("goal: with the link worker, max stall under 20 ms\n");
  return status;
}
