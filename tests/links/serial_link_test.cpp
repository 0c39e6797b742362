// The serial link on a pseudo-terminal: what the controller window hears in background mode,
// what the engine gets in wait mode, and closing and losing the port at awkward moments.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "links/Scommmain.h"
#include "link_test_util.h"

namespace {

class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Dev.Path.isEmpty()) << "no pseudo-terminal"; }
  TPtyDevice Dev;
  TRecordingReceiver Rx;
};

TEST_F(SerialLinkTest, ReplyLineReportsEachByteThenTheLineLength) {
  TSComm link(&Rx, false);
  link.MessageId = 1;
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  EXPECT_TRUE(link.Receiving());
  std::string atLine;
  Rx.Hook = [&](const TRecordingReceiver::TEvent& e) {
    if (e.Kind == 'L') atLine = link.TakeReceived();
  };
  Dev.Send("12.5\r\n");
  ASSERT_TRUE(PumpUntil([&] { return Rx.Count('L') == 1; }));
  PumpFor(150);

  const std::vector<int> bytes = {'1', '2', '.', '5', 13, 10};
  ASSERT_EQ(Rx.Events.size(), 7u);
  for (size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(Rx.Events[i].Kind, 'C');
    EXPECT_EQ(Rx.Events[i].Value, bytes[i]);
    EXPECT_EQ(Rx.Events[i].MessageId, 1);
  }
  EXPECT_EQ(Rx.Events[6].Kind, 'L');
  EXPECT_EQ(Rx.Events[6].Value, 6);
  EXPECT_EQ(atLine, "12.5\r\n");
  EXPECT_EQ(link.TakeReceived(), "");
}

TEST_F(SerialLinkTest, HighBytesArriveAsSignedValues) {
  TSComm link(&Rx, false);
  ASSERT_TRUE(link.Open(Dev.Path, 19200));
  Dev.Send(std::string("\xFF\x80", 2));
  ASSERT_TRUE(PumpUntil([&] { return Rx.Count('C') == 2; }));
  EXPECT_EQ(Rx.Events[0].Value, -1);
  EXPECT_EQ(Rx.Events[1].Value, -128);
}

TEST_F(SerialLinkTest, FullBufferIsEmptiedAndReportedBeforeThe2048thByteIsStored) {
  TSComm link(&Rx, false);
  ASSERT_TRUE(link.Open(Dev.Path, 115200));
  // The owner reads the buffer when told of the overflow, as the engine does: it finds it
  // empty, and the byte that overflowed it is kept for the next chunk.
  std::string atOverflow = "not called";
  Rx.Hook = [&](const TRecordingReceiver::TEvent& e) {
    if (e.Kind == 'O') atOverflow = link.TakeReceived();
  };
  Dev.Send(std::string(2047, 'a') + "b");
  ASSERT_TRUE(PumpUntil([&] { return Rx.Count('C') == 2048; }, 20000));
  PumpFor(150);

  ASSERT_EQ(Rx.Count('O'), 1);
  ASSERT_EQ(Rx.Events.size(), 2049u);
  EXPECT_EQ(Rx.Events[2047].Kind, 'O');  // after 2047 stored bytes, before the last one
  EXPECT_EQ(Rx.Events[2048].Kind, 'C');
  EXPECT_EQ(Rx.Events[2048].Value, 'b');
  EXPECT_EQ(atOverflow, "");
  EXPECT_EQ(link.TakeReceived(), "b");
}

// The device end: reads the command the link wrote and answers it after DelayMs.
std::thread AnswerOnce(const TPtyDevice& Dev, std::string Reply, int DelayMs, std::string& Command) {
  return std::thread([&Dev, Reply, DelayMs, &Command] {
    Command = Dev.Receive(60);
    std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
    Dev.Send(Reply);
  });
}

TEST_F(SerialLinkTest, WithoutOwnerNoThreadRunsAndNothingIsReported) {
  TSComm link(nullptr, false);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  EXPECT_FALSE(link.Receiving());
  char buf[64];
  link.SetWriteReadPause(50);
  // Nothing takes the reply away from a wait-mode read.
  std::string command;
  std::thread device = AnswerOnce(Dev, "S Ok\n", 0, command);
  EXPECT_EQ(link.WriteAndRead("x", buf, sizeof buf), 5);
  device.join();
  EXPECT_STREQ(buf, "S Ok\n");
}

TEST_F(SerialLinkTest, WaitModeLeavesBehindAReplyThatCameBeforeItsCommand) {
  TSComm link(&Rx, true);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  link.SetWriteReadPause(50);
  // The answer to an earlier command, later than that exchange waited for.
  Dev.Send("0.00000\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string command;
  std::thread device = AnswerOnce(Dev, "12.50000\r\n", 0, command);
  char buf[64];
  const int got = link.WriteAndRead("CURR?\n", buf, sizeof buf);
  device.join();
  EXPECT_EQ(command, "CURR?\n");
  EXPECT_EQ(got, 10);
  EXPECT_STREQ(buf, "12.50000\r\n") << "only what came after the command is its answer";
}

TEST_F(SerialLinkTest, WaitModeReadsTheReplyUntilTheLineIsQuietAndKeepsTheBufferTerminated) {
  struct TCase {
    size_t ReplyBytes;
    int Expected;
  };
  for (const TCase c : {TCase{40, 40}, TCase{300, 255}, TCase{0, 0}}) {
    SCOPED_TRACE(c.ReplyBytes);
    TSComm link(&Rx, true);
    ASSERT_TRUE(link.Open(Dev.Path, 9600));
    EXPECT_FALSE(link.Receiving());
    link.SetWriteReadPause(100);
    const std::string reply(c.ReplyBytes, 'r');
    std::vector<char> buf(256, 'x');
    std::string command;
    std::thread device = AnswerOnce(Dev, reply, 30, command);
    const int got = link.WriteAndRead("S\n", buf.data(), 256);
    device.join();
    EXPECT_EQ(command, "S\n");
    EXPECT_EQ(got, c.Expected);
    EXPECT_EQ(std::string(buf.data()), reply.substr(0, static_cast<size_t>(c.Expected)));
    EXPECT_EQ(buf[255], 0);
    link.Close();
  }
  EXPECT_TRUE(Rx.Events.empty());
}

TEST_F(SerialLinkTest, NothingToWriteSendsNothing) {
  TSComm link(&Rx, true);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  char buf[16];
  EXPECT_FALSE(link.Write(""));
  EXPECT_EQ(link.WriteAndRead("", buf, sizeof buf), 0);
  EXPECT_TRUE(link.Write("C1R\n"));
  EXPECT_EQ(Dev.Receive(), "C1R\n");
}

TEST(SerialPortNames, MapToDeviceFiles) {
  const std::pair<QString, QString> cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM12", "/dev/ttyS11"},
      {"com3", "/dev/ttyS2"},
      {"/dev/pts/7", "/dev/pts/7"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
      {"COM0", "/dev/COM0"},
      {"../etc/passwd", ""},
      {"serial/../../etc/passwd", ""},
      {"", ""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(SerialDevicePath(name), path) << name.toStdString();
}

TEST_F(SerialLinkTest, OpensAs8N1RawWithShortReadsAndRestoresThePortAtClose) {
  // A port left in some other program's cooked mode.
  struct termios before {};
  ASSERT_EQ(::tcgetattr(Dev.Slave, &before), 0);
  before.c_lflag |= ICANON | ECHO;
  before.c_iflag |= IXON;
  before.c_cc[VTIME] = 7;
  ::cfsetspeed(&before, B2400);
  ASSERT_EQ(::tcsetattr(Dev.Slave, TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(Dev.Slave, &before), 0);

  TSComm link(&Rx, true);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  EXPECT_EQ(link.Baud, 9600);
  struct termios t {};
  ASSERT_EQ(::tcgetattr(Dev.Slave, &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 1);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));

  EXPECT_TRUE(link.Close());
  EXPECT_FALSE(link.IsOpen());
  struct termios after {};
  ASSERT_EQ(::tcgetattr(Dev.Slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VTIME], 7);
  EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B2400));
  EXPECT_TRUE(link.Close());  // closing twice is harmless
}

TEST_F(SerialLinkTest, RefusesBadBaudRatesWithoutTouchingThePort) {
  struct termios before {};
  ASSERT_EQ(::tcgetattr(Dev.Slave, &before), 0);
  before.c_cc[VTIME] = 9;
  ASSERT_EQ(::tcsetattr(Dev.Slave, TCSANOW, &before), 0);
  for (int baud : {0, -9600, 115201, 230400}) {
    TSComm link(&Rx, false);
    EXPECT_FALSE(link.Open(Dev.Path, baud)) << baud;
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Receiving());
    struct termios t {};
    ASSERT_EQ(::tcgetattr(Dev.Slave, &t), 0);
    EXPECT_EQ(t.c_cc[VTIME], 9) << baud;
  }
  for (int baud : {1, 14400, 115200}) {
    TSComm link(&Rx, true);
    EXPECT_TRUE(link.Open(Dev.Path, baud)) << baud;
  }
}

TEST_F(SerialLinkTest, RefusesPortsThatAreMissingNotTerminalsOrInUse) {
  TSComm link(&Rx, false);
  EXPECT_FALSE(link.Open("/dev/lenzo-no-such-port", 9600));
  EXPECT_FALSE(link.Open("/dev/null", 9600));
  EXPECT_FALSE(link.Open("../tmp", 9600));
  EXPECT_FALSE(link.IsOpen());

  TSComm first(&Rx, false);
  ASSERT_TRUE(first.Open(Dev.Path, 9600));
  EXPECT_FALSE(link.Open(Dev.Path, 9600));
  first.Close();
  EXPECT_TRUE(link.Open(Dev.Path, 9600));
}

// A device that keeps sending status lines until told to stop.
class TStreamingDevice {
 public:
  explicit TStreamingDevice(const TPtyDevice& Dev) {
    ::fcntl(Dev.Master, F_SETFL, ::fcntl(Dev.Master, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this, fd = Dev.Master] {
      const std::string line = "S Ok Version 2.1 Build 0123 PSU1 R,32768,C, PSU2 L,1000,N, Slow 5, Fast 50, Switch 1,\r\n";
      while (!stop_) {
        if (::write(fd, line.data(), line.size()) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~TStreamingDevice() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(SerialLinkTest, ClosingWhileTheDeviceStreamsEndsTheNotificationsAtOnce) {
  TStreamingDevice device(Dev);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    TRecordingReceiver rx;
    TSComm link(&rx, false);
    rx.Hook = [&](const TRecordingReceiver::TEvent& e) {
      if (e.Kind == 'L') link.TakeReceived();
    };
    ASSERT_TRUE(link.Open(Dev.Path, 115200));
    ASSERT_TRUE(PumpUntil([&] { return rx.Count('L') >= 2 + round % 3; }));
    EXPECT_TRUE(link.Close());
    const size_t atClose = rx.Events.size();
    EXPECT_FALSE(link.Receiving());
    PumpFor(120);
    EXPECT_EQ(rx.Events.size(), atClose) << "a notification ran after Close returned";
  }
}

TEST_F(SerialLinkTest, ClosingWhileTheThreadWaitsForAnUndeliveredNotificationDoesNotHang) {
  TSComm link(&Rx, false);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  Dev.Send("S Ok\r\n");
  // The event loop is not running: the receive thread now waits on its first notification.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(link.Close());
  PumpFor(100);
  EXPECT_TRUE(Rx.Events.empty());
}

// The link's descriptors on the pseudo-terminal (the test's own slave end is one more).
int LinkDescriptorsOn(const QString& Path) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(e.path(), ec);
    n += !ec && QString::fromStdString(target.string()) == Path;
  }
  return n;
}

TEST_F(SerialLinkTest, AReceiveThreadThatCannotEndAtOnceDoesNotHoldUpTheClose) {
  TSComm link(&Rx, false);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  ASSERT_EQ(LinkDescriptorsOn(Dev.Path), 2);
  Dev.Send("S Ok\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Closed where the thread's notification cannot be delivered: the thread cannot end yet.
  QElapsedTimer timer;
  timer.start();
  std::thread([&] { EXPECT_TRUE(link.Close()); }).join();
  EXPECT_LT(timer.elapsed(), 100);
  EXPECT_FALSE(link.IsOpen());
  TSComm next(&Rx, true);
  EXPECT_TRUE(next.Open(Dev.Path, 9600)) << "the port is free at once: " << next.OpenError().toStdString();
  next.Close();
  // Once the thread gets its notification through (dropped: the link is closed), it ends and
  // the port is closed with it.
  EXPECT_TRUE(PumpUntil([&] { return LinkDescriptorsOn(Dev.Path) == 1; }));
  EXPECT_TRUE(Rx.Events.empty());
}

TEST_F(SerialLinkTest, OwnerMayCloseAndReleaseTheLinkFromInsideANotification) {
  TStreamingDevice device(Dev);
  for (const char closeOn : {'C', 'L'}) {
    for (const bool release : {false, true}) {
      SCOPED_TRACE(std::string(1, closeOn) + (release ? " release" : " close"));
      TRecordingReceiver rx;
      auto link = std::make_unique<TSComm>(&rx, false);
      int afterClose = 0;
      bool closed = false;
      rx.Hook = [&](const TRecordingReceiver::TEvent& e) {
        if (closed) {
          ++afterClose;
          return;
        }
        if (e.Kind == closeOn && rx.Count(closeOn) == 3) {
          closed = true;
          if (release)
            link.reset();
          else
            EXPECT_TRUE(link->Close());
        }
      };
      ASSERT_TRUE(link->Open(Dev.Path, 115200));
      ASSERT_TRUE(PumpUntil([&] { return closed; }));
      PumpFor(150);
      EXPECT_EQ(afterClose, 0);
      if (link) {
        EXPECT_FALSE(link->IsOpen());
      }
    }
  }
}

TEST_F(SerialLinkTest, AVanishedDeviceIsReportedOnceAndTheThreadEnds) {
  TSComm link(&Rx, false);
  link.MessageId = 1;
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  Dev.Send("12");
  ASSERT_TRUE(PumpUntil([&] { return Rx.Count('C') == 2; }));
  Dev.CloseMaster();  // USB adapter unplugged
  ASSERT_TRUE(PumpUntil([&] { return Rx.Count('X') == 1; }));
  EXPECT_EQ(Rx.Events.back().MessageId, 1);
  ASSERT_TRUE(PumpUntil([&] { return !link.Receiving(); }));
  PumpFor(300);
  EXPECT_EQ(Rx.Count('X'), 1);
  EXPECT_TRUE(link.IsOpen());  // until the owner closes it
  EXPECT_FALSE(link.Write("S\n"));
  EXPECT_TRUE(link.Close());
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(SerialLinkTest, AWaitModeExchangeOnAVanishedDeviceSaysThePortFailed) {
  TSComm link(&Rx, true);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  link.SetWriteReadPause(10);
  std::vector<char> buf(256, 'x');
  EXPECT_EQ(link.WriteAndRead("S\n", buf.data(), 256), 0);
  EXPECT_FALSE(link.Failed()) << "a quiet device is no failed port";
  Dev.CloseMaster();  // USB adapter unplugged
  EXPECT_EQ(link.WriteAndRead("S\n", buf.data(), 256), 0);
  EXPECT_TRUE(link.Failed());
  EXPECT_EQ(buf[0], 0);
  EXPECT_TRUE(link.IsOpen()) << "until the owner closes it";
  link.Close();
  EXPECT_FALSE(link.Open(Dev.Path, 9600));
  EXPECT_FALSE(link.Failed()) << "a new opening starts afresh";
}

// Another program that opens the same port (a terminal program, a modem probe) may set it to
// wait for a byte for ever. A silent supply must still cost an exchange only the quiet time.
TEST_F(SerialLinkTest, AWaitModeExchangeEndsOnTimeEvenAfterAnotherOpenerChangedThePortsSettings) {
  TSComm link(&Rx, true);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  link.SetWriteReadPause(10);
  struct termios t {};
  ASSERT_EQ(::tcgetattr(Dev.Slave, &t), 0);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ASSERT_EQ(::tcsetattr(Dev.Slave, TCSANOW, &t), 0);
  std::vector<char> buf(256, 'x');
  auto exchange = std::async(std::launch::async, [&] { return link.WriteAndRead("S\n", buf.data(), 256); });
  const bool ended = exchange.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  if (!ended) Dev.CloseMaster();  // fails the blocked read so the test can end
  EXPECT_TRUE(ended) << "the exchange waited for a byte that never came";
  EXPECT_EQ(exchange.get(), 0);
  EXPECT_FALSE(link.Failed());
}

// A line that takes no bytes (output held by flow control, a hung adapter) must not hold the
// writer for ever; what could not go out is thrown away, not sent glued to the next command.
TEST_F(SerialLinkTest, AWriteTheLineDoesNotTakeGivesUpAndLeavesNothingBehind) {
  TSComm link(&Rx, true);
  ASSERT_TRUE(link.Open(Dev.Path, 9600));
  link.SetWriteReadPause(10);
  ASSERT_EQ(::tcflow(Dev.Slave, TCOOFF), 0);
  std::vector<char> buf(256, 'x');
  auto exchange = std::async(std::launch::async, [&] { return link.WriteAndRead("S\n", buf.data(), 256); });
  auto write = std::async(std::launch::async, [&] { return link.Write("OUT1\n"); });
  const bool ended = exchange.wait_for(std::chrono::seconds(5)) == std::future_status::ready &&
                     write.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  ::tcflow(Dev.Slave, TCOON);  // the line moves again (and frees writes still blocked)
  ASSERT_TRUE(ended) << "a write waited for a line that takes nothing";
  EXPECT_EQ(exchange.get(), 0);
  EXPECT_FALSE(write.get());
  EXPECT_FALSE(link.Failed()) << "a stuck line is no vanished port: the no-answer rules decide";
  std::string command;
  std::thread device = AnswerOnce(Dev, "S Ok\n", 0, command);
  EXPECT_EQ(link.WriteAndRead("S\n", buf.data(), 256), 5);
  device.join();
  EXPECT_EQ(command, "S\n") << "nothing of the stuck writes went out later";
}

TEST_F(SerialLinkTest, OwnerMayReleaseTheLinkWhenTold) {
  auto link = std::make_unique<TSComm>(&Rx, false);
  Rx.Hook = [&](const TRecordingReceiver::TEvent& e) {
    if (e.Kind == 'X') link.reset();
  };
  ASSERT_TRUE(link->Open(Dev.Path, 9600));
  Dev.CloseMaster();
  ASSERT_TRUE(PumpUntil([&] { return link == nullptr; }));
  PumpFor(200);
  EXPECT_EQ(Rx.Count('X'), 1);
}

// A port that does not open says why, in the operator's words.
TEST(SerialOpenError, EachCauseHasItsOwnWords) {
  TSComm link(nullptr, true);
  EXPECT_FALSE(link.Open("/tmp/lenzo2-no-such-port", 9600));
  EXPECT_EQ(link.OpenError(), "the port /tmp/lenzo2-no-such-port does not exist");
  EXPECT_FALSE(link.Open("/dev/null", 9600));
  EXPECT_EQ(link.OpenError(), "/dev/null is not a serial port");
  EXPECT_FALSE(link.Open("/dev/null", 250000));
  EXPECT_EQ(link.OpenError(), "the port /dev/null refused the baud rate 250000");
  EXPECT_FALSE(link.Open("", 9600));
  EXPECT_EQ(link.OpenError(), "no port name is given");
  // Permission denied names the port and tells how to get access.
  EXPECT_EQ(SerialOpenErrorText("/dev/ttyUSB0", EACCES),
            "permission denied on /dev/ttyUSB0. Add your account to the 'dialout' group "
            "(sudo usermod -aG dialout $USER), then log in again.");
  EXPECT_EQ(SerialOpenErrorText("/dev/ttyUSB0", EBUSY), "the port /dev/ttyUSB0 is in use by another program");
}

}  // namespace
