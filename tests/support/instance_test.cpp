// One program per settings folder: the first start listens, later starts hand over to it, and a
// socket left behind by a killed program does not keep the next start from running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>

#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/test_env.h"
#include "support/Vqs_instance.h"

namespace {

// A later start runs in its own thread, as the real one runs in its own process: it blocks
// while the first one answers from its event loop.
TInstanceGuard::TClaim ClaimFromSecondStart(const QString& Folder, int TimeoutMs = 5000) {
  // The second guard is built and claims inside the task, so both its lifetime and its blocking
  // Claim stay on that thread.
  auto later = std::async(std::launch::async, [Folder, TimeoutMs] {
    TInstanceGuard second(Folder);
    return second.Claim(TimeoutMs);
  });
  // Meanwhile this thread pumps its event loop in 5 ms slices. The first guard answers from this
  // loop, so without the pumping the later start would never get a reply.
  while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return later.get();
}

// What a program killed with SIGKILL leaves behind: a socket file nobody listens on.
void LeaveDeadSocket(const QString& Path) {
  // Binding creates the socket file. Closing without unlinking leaves a file with no listener, so
  // a connect to it is refused at once.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray p = Path.toLocal8Bit();
  // sun_path must also hold the terminating zero, which the zero-initialised struct supplies.
  ASSERT_LT(static_cast<size_t>(p.size()), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(Path));
}

}  // namespace

TEST(SingleInstance, SecondStartOnTheSameFolderBringsTheFirstToTheFront) {
  const QString folder = MakeTestFolder("instance") + "/settings/";
  TInstanceGuard first(folder);
  ASSERT_EQ(first.Claim(), TInstanceGuard::icFirst);
  ASSERT_TRUE(first.Listening()) << first.ListenError().toStdString();
  EXPECT_EQ(first.SocketPath(), folder + "lenzo2-instance.socket");
  int activations = 0;
  QObject::connect(&first, &TInstanceGuard::ActivationRequested, [&activations] { ++activations; });

  // Each later start connects and gets icHandedOver, and the first guard emits ActivationRequested
  // once per start, so two starts give two signals.
  EXPECT_EQ(ClaimFromSecondStart(folder), TInstanceGuard::icHandedOver);
  EXPECT_EQ(ClaimFromSecondStart(folder), TInstanceGuard::icHandedOver);
  EXPECT_EQ(activations, 2);
}

TEST(SingleInstance, AnotherSettingsFolderRunsItsOwnProgram) {
  const QString root = MakeTestFolder("instance");
  TInstanceGuard first(root + "/a/");
  ASSERT_EQ(first.Claim(), TInstanceGuard::icFirst);
  TInstanceGuard other(root + "/b/");
  // Guards on different folders use different socket paths, so both become first.
  EXPECT_EQ(other.Claim(), TInstanceGuard::icFirst);
  EXPECT_TRUE(other.Listening());
}

TEST(SingleInstance, SocketLeftByAKilledProgramIsReplacedAndTheNextStartRuns) {
  const QString folder = MakeTestFolder("instance") + "/";
  LeaveDeadSocket(TInstanceGuard::SocketPathFor(folder));

  TInstanceGuard next(folder);
  QElapsedTimer t;
  t.start();
  // Claim must find the leftover file refusing connections, replace it and listen itself. The 3 s
  // bound shows it does not wait out a timeout first.
  ASSERT_EQ(next.Claim(), TInstanceGuard::icFirst);
  EXPECT_LT(t.elapsed(), 3000) << "a dead socket refuses at once; nothing to wait for";
  ASSERT_TRUE(next.Listening()) << next.ListenError().toStdString();
  // The replacement answers the start after it.
  int activations = 0;
  QObject::connect(&next, &TInstanceGuard::ActivationRequested, [&activations] { ++activations; });
  EXPECT_EQ(ClaimFromSecondStart(folder), TInstanceGuard::icHandedOver);
  EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, ProgramThatHoldsTheSocketButNeverAnswersIsNotStartedTwice) {
  const QString folder = MakeTestFolder("instance") + "/";
  QLocalServer hung;
  // A plain QLocalServer listens but never reads or answers, like a hung program.
  ASSERT_TRUE(hung.listen(TInstanceGuard::SocketPathFor(folder)));
  // With a 300 ms timeout, the later start gives up with icNoAnswer instead of taking over the
  // socket.
  EXPECT_EQ(ClaimFromSecondStart(folder, 300), TInstanceGuard::icNoAnswer);
  EXPECT_TRUE(hung.isListening()) << "the running program's socket is left alone";
}

TEST(SingleInstance, EndingTheProgramRemovesItsSocket) {
  const QString folder = MakeTestFolder("instance") + "/";
  QString path;
  {
    TInstanceGuard first(folder);
    ASSERT_EQ(first.Claim(), TInstanceGuard::icFirst);
    path = first.SocketPath();
    EXPECT_TRUE(QFile::exists(path));
  }
  // Destroying the guard at the end of the block removes its socket file.
  EXPECT_FALSE(QFile::exists(path));
}

TEST(SingleInstance, SettingsFolderWithAPathTooLongForASocketStillGuards) {
  // The fallback lives in the runtime folder: this test's own.
  const QString runtime = MakeTestFolder("runtime");
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  // Restore sets XDG_RUNTIME_DIR back even when an ASSERT ends the test early, and removes it
  // again if it was unset before.
  struct Restore {
    QByteArray v;
    ~Restore() { v.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", v); }
  } restore{savedRuntime};

  // A 120-character folder name makes the socket path too long, so SocketPathFor must fall back to
  // the runtime folder.
  const QString folder = MakeTestFolder("instance") + "/" + QString(120, 'x') + "/";
  const QString path = TInstanceGuard::SocketPathFor(folder);
  EXPECT_TRUE(path.startsWith(runtime + "/lenzo2-")) << path.toStdString();
  // The fallback path stays within 100 bytes.
  EXPECT_LE(path.toLocal8Bit().size(), 100);
  // Different long folders must map to different fallback paths, so each still gets its own guard.
  EXPECT_NE(path, TInstanceGuard::SocketPathFor(MakeTestFolder("instance") + "/" + QString(120, 'y') + "/"));

  TInstanceGuard first(folder);
  ASSERT_EQ(first.Claim(), TInstanceGuard::icFirst);
  ASSERT_TRUE(first.Listening()) << first.ListenError().toStdString();
  // The whole claim-and-hand-over path also works through the fallback socket.
  EXPECT_EQ(ClaimFromSecondStart(folder), TInstanceGuard::icHandedOver);
}
