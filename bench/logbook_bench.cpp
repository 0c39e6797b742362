// The cost of one operation log entry against the size of the day's file already on disk: an
// entry is appended, so it must cost the same on an empty file and on a heavy day's 10 MB.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "support/Vqs_logbook.h"

namespace {

void BM_LogEntry(benchmark::State& state) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  const QDateTime now(QDate(2026, 3, 4), QTime(12, 0, 0));
  const qint64 bytes = state.range(0) * 1024 * 1024;
  {
    QFile f(TVqsLogBook::FileNameFor(folder, now.date()));
    f.open(QIODevice::WriteOnly);
    const QByteArray line = "11:59:59  Q1: Current = 12.345, 67.890\r\n";
    QByteArray block;
    while (block.size() < 1024 * 1024) block += line;
    for (qint64 written = 0; written < bytes; written += block.size()) f.write(block);
  }
  TVqsLogBook book(folder, {});
  book.SetClock([now] { return now; });
  book.OpenLog();
  for (auto _ : state) book.AddLine("Q1: Current = 12.345, 67.890", false);
  state.SetLabel("day's file " + std::to_string(state.range(0)) + " MB at start");
}
BENCHMARK(BM_LogEntry)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("Timed: one TVqsLogBook::AddLine (not announced), from the call to its return: the entry is\n"
              "stamped, kept for the window and appended to the day's file, which held 0, 1 or 10 MB\n"
              "of entries when the log was opened.\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
