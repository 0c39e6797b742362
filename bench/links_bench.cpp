// Timing of the links: how fast received bytes reach the user-interface thread, how long a
// wait-mode exchange and a telnet round trip with the simulated supply take, and how long
// closing a busy serial link takes.
//
// The simulator is found through $LENZO_PSU_SIM, else beside this program's build folder
// (tools/psu-sim/psu-sim); the benchmarks that need it are skipped without it.

#include <benchmark/benchmark.h>

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "links/Lnz2_telnet.h"
#include "links/Scommmain.h"

namespace {

QString g_simPath;

struct TCountingReceiver : TLinkReceiver {
  long Chars = 0;
  long Lines = 0;
  void LinkChar(int, int) override { ++Chars; }
  void LinkLine(int, int) override { ++Lines; }
  void LinkOverflow(int) override {}
};

struct TPty {
  int Master = -1, Slave = -1;
  QString Path;
  TPty() {
    char name[256] = {};
    struct termios raw {};
    ::cfmakeraw(&raw);
    if (::openpty(&Master, &Slave, name, &raw, nullptr) == 0) Path = name;
  }
  ~TPty() {
    ::close(Master);
    ::close(Slave);
  }
};

void Pump(const std::function<bool()>& Done) {
  while (!Done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Bytes per second from the device to the owner's LinkChar (one blocking hand-over each).
void BM_SerialReceivePath(benchmark::State& state) {
  TPty pty;
  TCountingReceiver rx;
  TSComm link(&rx, false);
  if (!link.Open(pty.Path, 115200)) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string line = "S Ok Version 2.1 Build 0123 PSU1 R,32768,C, PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,\r\n";
  for (auto _ : state) {
    const long target = rx.Chars + static_cast<long>(line.size());
    (void)::write(pty.Master, line.data(), line.size());
    Pump([&] { return rx.Chars >= target; });
    link.TakeReceived();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
  state.counters["us_per_byte"] = benchmark::Counter(
      static_cast<double>(state.iterations() * line.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SerialReceivePath)->Unit(benchmark::kMillisecond)->UseRealTime();

// Close while a device streams without pause: bounded by one read timeout (100 ms).
void BM_SerialCloseWhileStreaming(benchmark::State& state) {
  TPty pty;
  ::fcntl(pty.Master, F_SETFL, ::fcntl(pty.Master, F_GETFL) | O_NONBLOCK);
  std::atomic<bool> stop{false};
  std::thread device([&] {
    const char chunk[] = "0123456789abcdef\n";
    while (!stop)
      if (::write(pty.Master, chunk, sizeof chunk - 1) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  for (auto _ : state) {
    state.PauseTiming();
    TCountingReceiver rx;
    TSComm link(&rx, false);
    link.Open(pty.Path, 115200);
    Pump([&] { return rx.Lines >= 2; });
    state.ResumeTiming();
    link.Close();
  }
  stop = true;
  device.join();
}
BENCHMARK(BM_SerialCloseWhileStreaming)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

class TSim {
 public:
  explicit TSim(const QStringList& Args) {
    if (g_simPath.isEmpty()) return;
    proc_.start(g_simPath, Args + QStringList{"--quiet"});
    if (!proc_.waitForStarted(3000)) return;
    while (!proc_.canReadLine() && proc_.waitForReadyRead(3000)) {
    }
    Endpoint = QString::fromLocal8Bit(proc_.readLine()).trimmed();
  }
  ~TSim() {
    proc_.terminate();
    proc_.waitForFinished(2000);
  }
  QString Endpoint;

 private:
  QProcess proc_;
};

// One wait-mode status exchange as the engine does it (pause ReadDelay, then the quiet time).
void BM_SerialWaitModeStatus(benchmark::State& state) {
  TSim sim({"--pty"});
  TSComm link(nullptr, true);
  if (sim.Endpoint.isEmpty() || !link.Open(sim.Endpoint, 9600)) {
    state.SkipWithError("psu-sim not found");
    return;
  }
  link.SetWriteReadPause(static_cast<int>(state.range(0)));
  char buf[256];
  for (auto _ : state) {
    if (link.WriteAndRead("S\n", buf, sizeof buf) <= 0) state.SkipWithError("no reply");
  }
}
BENCHMARK(BM_SerialWaitModeStatus)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One status line over TCP through the telnet client, from WriteLn to the data event.
void BM_TelnetStatusRoundTrip(benchmark::State& state) {
  TSim sim({"--tcp", "0"});
  TLnz2Telnet client;
  client.SetHost("127.0.0.1");
  client.SetPort(static_cast<uint16_t>(sim.Endpoint.toUInt()));
  QString error;
  if (sim.Endpoint.isEmpty() || !client.Connect(error)) {
    state.SkipWithError("psu-sim not found");
    return;
  }
  std::string got;
  client.OnDataAvailable = [&](const std::string& d) { got += d; };
  for (auto _ : state) {
    got.clear();
    client.WriteLn("S\n");
    Pump([&] { return got.find("Switch 1,\r\n") != std::string::npos; });
  }
}
BENCHMARK(BM_TelnetStatusRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  g_simPath = qEnvironmentVariable("LENZO_PSU_SIM");
  if (g_simPath.isEmpty()) {
    // bench/<program> or <build>/<program>: look for the build folder's tools/psu-sim.
    for (const QString& up : {QStringLiteral("/.."), QString()}) {
      const QString p = QCoreApplication::applicationDirPath() + up + "/tools/psu-sim/psu-sim";
      if (QFileInfo(p).isExecutable()) {
        g_simPath = p;
        break;
      }
    }
  }
  std::printf("Timed, per iteration:\n"
              "  BM_SerialReceivePath: one status line, from its write into the pseudo-terminal\n"
              "    to the last of its bytes handed to the receiver on this thread;\n"
              "  BM_SerialCloseWhileStreaming: Close() of a link whose device streams without pause;\n"
              "  BM_SerialWaitModeStatus/<pause ms>: one wait-mode exchange with psu-sim, from the write\n"
              "    to the end of the quiet time that ends the reply;\n"
              "  BM_TelnetStatusRoundTrip: from WriteLn of a status request to the data event holding\n"
              "    the whole reply (psu-sim over TCP on 127.0.0.1).\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
