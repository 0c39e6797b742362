/*
 * Implements the fuzz helpers: a once-only Qt application with a silent message responder, a
 * scratch folder, byte splitting, and a controller engine fed through fake links. Every call to
 * FuzzScratchFolder, including the one inside FuzzWriteFile, deletes the files that earlier calls
 * left there. FuzzEngineDeliveries splits the input with FuzzSplit. After each delivery it
 * advances the test clock, polls the engine and checks both ramp directions.
 */
#include "fuzz_util.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/engine_doubles.h"
#include "common/test_env.h"
#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_msgdlg.h"

void FuzzFail(const char* File, int Line, const char* Cond, const char* What) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s (%s)\n", File, Line, Cond, What);
  std::abort();
}

void FuzzInitApp(bool Widgets) {
  // Never destroyed: the harness's statics may still use it while the process exits.
  static QCoreApplication* app = nullptr;
  // Later calls return at once, so the Widgets choice of the first call stands.
  if (app) return;
  IsolateTestProfile();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // argc and argv are static because the application keeps referring to them for its whole life.
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  if (Widgets) app = new QApplication(argc, argv);
  else app = new QCoreApplication(argc, argv);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  SetMessageResponder([](const TMessageRequest& r) -> int {
    if (r.Buttons & mbIgnore) return mrIgnore;
    if (r.Buttons & mbOK) return mrOk;
    if (r.Buttons & mbNo) return mrNo;
    return mrCancel;
  });
}

QString FuzzScratchFolder() {
  static const QString folder = MakeTestFolder("fuzz");
  QDir d(folder);
  // Only files at the top level are removed; subfolders remain.
  for (const QString& f : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) d.remove(f);
  return folder;
}

QString FuzzWriteFile(const QString& Name, const uint8_t* Data, size_t Size) {
  const QString path = FuzzScratchFolder() + '/' + Name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size)) != static_cast<qint64>(Size))
    FuzzFail(__FILE__, __LINE__, "write", "scratch file");
  return path;
}

std::vector<std::string> FuzzSplit(const uint8_t* Data, size_t Size, char Separator) {
  // Starting with one empty part gives an empty input one empty part, and gives a trailing
  // separator a trailing empty part: "a", 0x1E, "b", 0x1E yields a, b and an empty string.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < Size; ++i) {
    if (static_cast<char>(Data[i]) == Separator) parts.emplace_back();
    else parts.back() += static_cast<char>(Data[i]);
  }
  return parts;
}

void FuzzEngineDeliveries(uint32_t Family, const uint8_t* Data, size_t Size) {
  if (Size < 1) return;
  // Example: a first byte of 0x84 gives path 4 % 3 = 1, serial background, on link 2.
  const int path = (Data[0] & 0x7F) % 3;
  const int link = (Data[0] & 0x80) ? 2 : 1;
  TCtrlDef def = NewControllerDefaults();
  WriteText(def.LongDescr, "F1");
  WriteText(def.COM1, "/dev/ttyS0");
  WriteText(def.COM2, "/dev/ttyS1");
  WriteText(def.IP, "127.0.0.1");
  def.CtrlType = Family;
  def.ConnectType = path == 0 ? connEthernet : connSerial;
  def.RS232Mode = path == 1 ? rmBackground : rmWait;
  def.PollingMode = pmTimer;

  TTestClock clock;
  TFakeSerialPorts ports;
  TFakeNetLink net;
  TRecordingOwner owner;
  owner.HasResponseView = true;
  TLnz2PsuCtrl engine(&owner, &def, &net);
  engine.SetClock(&clock);
  engine.SetSerialLinkFactory(ports.Factory());
  engine.SetSimTimerEnabled(false);
  engine.Connect();
  if (!engine.IsConnected(3)) return;

  for (const std::string& d : FuzzSplit(Data + 1, Size - 1, '\x1e')) {
    switch (path) {
      case 0: {
        const size_t end = d.find('\0');
        engine.AwaitingReply = false;
        engine.ProcessReply(end == std::string::npos ? d : d.substr(0, end));
        break;
      }
      case 1:
        ports.Ports[link - 1]->Received = d;
        engine.ReplyComplete(link);
        FUZZ_CHECK(engine.ReceiveText.size() <= 2048, "receive text stays bounded");
        break;
      default:
        // The same reply is queued on both ports, so a poll on either link finds it.
        ports.Ports[0]->Replies.push_back(d);
        ports.Ports[1]->Replies.push_back(d);
        break;
    }
    clock.Now += 1000;
    engine.Poll();
    for (int i = 0; i < 2; ++i) FUZZ_CHECK(engine.Ramp[i] >= -1 && engine.Ramp[i] <= 1, "ramp is a direction");
  }
}
