#include "links/Scommmain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "links/Scommbaud.h"
#include "links/Scommreadthread.h"

namespace {
constexpr int kMaxBaud = 115200;
// How often, and how many times, Close looks for the receive thread's end while delivering (and
// thereby dropping) the notification the thread may be waiting on.
constexpr int kCloseDrainStepMs = 5;
constexpr int kCloseDrainSteps = 2;

// How long a write may wait for the device to take its bytes. Far beyond what a command needs
// at any baud rate; a line that takes nothing for this long is stuck, not slow.
constexpr int kWriteWaitMs = 1000;
// The quiet time that ends a wait-mode reply.
constexpr int kReadQuietMs = 100;

// Waits for Fd to be ready for Events for at most Ms; the revents, or 0 on timeout.
short WaitReady(int Fd, short Events, int Ms) {
  struct pollfd p {};
  p.fd = Fd;
  p.events = Events;
  for (;;) {
    const int n = ::poll(&p, 1, Ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? p.revents : 0;
  }
}

// The port is non-blocking: every wait is a poll with a timeout of its own, so no setting of
// the line (another opener may change VMIN and VTIME) can make a read or write wait for ever.
// Returns the bytes written; errno tells why it stopped short (EAGAIN: the line took nothing).
ssize_t WriteAll(int Fd, const char* Data, size_t N) {
  size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteWaitMs);
  while (done < N) {
    const ssize_t w = ::write(Fd, Data + done, N - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !(WaitReady(Fd, POLLOUT, static_cast<int>(left.count())) & POLLOUT)) {
      errno = EAGAIN;
      break;
    }
  }
  return static_cast<ssize_t>(done);
}

// Bytes of a command up to its first zero byte (commands are zero-terminated texts).
size_t CommandLength(const std::string& Bytes) { return ::strnlen(Bytes.data(), Bytes.size()); }
}  // namespace

QString SerialDevicePath(const QString& PortName) {
  if (PortName.isEmpty()) return {};
  if (PortName.startsWith('/')) return PortName;
  static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,4})$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const auto m = com.match(PortName);
  if (m.hasMatch()) {
    const int n = m.captured(1).toInt();
    if (n >= 1) return QStringLiteral("/dev/ttyS%1").arg(n - 1);
  }
  for (const QString& part : PortName.split('/'))
    if (part == QLatin1String("..")) return {};
  return QStringLiteral("/dev/") + PortName;
}

QString SerialPortStoppedText(const QString& PortName) {
  return QStringLiteral("the port ") + SerialDevicePath(PortName) + QStringLiteral(" stopped working (unplugged or closed)");
}

QString SerialOpenErrorText(const QString& Path, int Error) {
  switch (Error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return "the port " + Path + " does not exist";
    case EACCES:
    case EPERM:
      return "permission denied on " + Path +
             ". Add your account to the 'dialout' group (sudo usermod -aG dialout $USER), then log in again.";
    case EBUSY:
    case EWOULDBLOCK:
      return "the port " + Path + " is in use by another program";
    case ENOTTY:
      return Path + " is not a serial port";
    default:
      return "the port " + Path + " could not be opened: " + QString::fromLocal8Bit(std::strerror(Error));
  }
}

TSComm::TSComm(TLinkReceiver* Owner, bool NoReceiveThread)
    : owner_(Owner), noReceiveThread_(NoReceiveThread || !Owner) {
  notifier_ = new QObject();
  rx_ = std::make_shared<TSCommRxState>();
}

TSComm::~TSComm() {
  Close();
  // Released from inside one of its own notifications, the notifier is still dispatching that
  // call: let the event loop delete it afterwards.
  if (*notifyDepth_ > 0)
    notifier_->deleteLater();
  else
    delete notifier_;
}

bool TSComm::Receiving() const {
  return receiveThread_ && !receiveThread_->Finished();
}

bool TSComm::Open(const QString& PortName, int Baud_) {
  if (isOpen_) Close();
  inUse_ = false;
  failed_ = false;
  openError_.clear();
  PortPath = SerialDevicePath(PortName);
  if (PortPath.isEmpty()) {
    openError_ = PortName.isEmpty() ? QStringLiteral("no port name is given") : "\"" + PortName + "\" is not a port name";
    return false;
  }
  if (Baud_ < 1 || Baud_ > kMaxBaud) {
    openError_ = "the port " + PortPath + " refused the baud rate " + QString::number(Baud_);
    return false;
  }

  // Non-blocking for good: opening must not wait for a carrier, and reads and writes wait by
  // polls with timeouts of their own.
  const QByteArray path = PortPath.toLocal8Bit();
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    inUse_ = errno == EBUSY;  // held in exclusive mode by another opener
    openError_ = SerialOpenErrorText(PortPath, errno);
    return false;
  }
  struct termios old {};
  // Only terminals are ports; another process (or link) holding the port keeps it.
  if (::tcgetattr(fd, &old) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    inUse_ = errno == EWOULDBLOCK;
    openError_ = SerialOpenErrorText(PortPath, errno);
    ::close(fd);
    return false;
  }
  struct termios t = old;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // Reads return as soon as anything arrived, or empty after 100 ms of silence.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 1;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    openError_ = SerialOpenErrorText(PortPath, errno);
    ::tcsetattr(fd, TCSANOW, &old);
    ::close(fd);
    return false;
  }
  if (!ScommApplyBaud(fd, Baud_)) {
    openError_ = "the port " + PortPath + " refused the baud rate " + QString::number(Baud_);
    ::tcsetattr(fd, TCSANOW, &old);
    ::close(fd);
    return false;
  }
  ::ioctl(fd, TIOCEXCL);  // best effort: keeps other openers away where the driver allows it

  fd_ = fd;
  savedSettings_ = old;
  haveSaved_ = true;
  isOpen_ = true;
  Baud = Baud_;

  rx_ = std::make_shared<TSCommRxState>();
  rx_->Fd = fd_;
  rx_->Receiver = owner_;
  rx_->MessageId = MessageId;
  rx_->Terminator = Terminator;
  rx_->Notifier = notifier_;
  rx_->LinkDepth = notifyDepth_;
  if (!noReceiveThread_) receiveThread_ = std::make_unique<TReadThread>(rx_);
  return isOpen_;
}

bool TSComm::Close() {
  if (!isOpen_) return true;
  bool threadHasThePort = false;
  if (receiveThread_) {
    receiveThread_->Terminate();
    if (rx_->InNotify > 0) {
      // Called from inside one of this link's notifications: the thread waits for that very
      // call, so it cannot end before we return. It sees the stop request as soon as the call
      // returns and ends without touching the port again.
      receiveThread_->Detach();
    } else {
      const bool onNotifierThread = QThread::currentThread() == notifier_->thread();
      bool ended = false;
      for (int step = 0; step < kCloseDrainSteps && !ended; ++step) {
        // Deliver the notification the thread may be blocked on; with the stop request set it
        // reaches nobody, and the thread is free to end.
        if (onNotifierThread) QCoreApplication::sendPostedEvents(notifier_, QEvent::MetaCall);
        ended = receiveThread_->WaitFor(kCloseDrainStepMs);
      }
      if (!ended) {
        // The thread has not had a processor yet (a busy machine): the windows do not wait for
        // it. It ends on its own and closes the port then, so the descriptor cannot be handed to
        // another opening while the thread may still read it.
        receiveThread_->Detach();
        threadHasThePort = true;
      }
    }
    receiveThread_.reset();
  }
  ::tcflush(fd_, TCIFLUSH);
  ::ioctl(fd_, TIOCNXCL);
  if (haveSaved_) ::tcsetattr(fd_, TCSANOW, &savedSettings_);
  if (threadHasThePort) {
    ::flock(fd_, LOCK_UN);  // the port is free for the next opening now
    rx_->FdToClose = fd_;
    rx_ = std::make_shared<TSCommRxState>();
  } else {
    ::close(fd_);
  }
  fd_ = -1;
  haveSaved_ = false;
  isOpen_ = false;
  return true;
}

bool TSComm::Write(const std::string& Bytes) {
  const size_t n = CommandLength(Bytes);
  if (n == 0 || !isOpen_) return false;
  return WriteCommand(Bytes.data(), n);
}

bool TSComm::WriteCommand(const char* Data, size_t N) {
  if (WriteAll(fd_, Data, N) == static_cast<ssize_t>(N)) return true;
  if (errno == EAGAIN) {
    // The line took nothing for a second: drop the piece that went out, so the next command does
    // not reach the device glued to half of this one. The no-answer rules judge the link.
    ::tcflush(fd_, TCOFLUSH);
  } else {
    failed_ = true;  // the device is gone (EIO, ENXIO...): the owner learns it from Failed
  }
  return false;
}

int TSComm::WriteAndRead(const std::string& Bytes, char* Buffer, int Size) {
  const size_t n = CommandLength(Bytes);
  if (Buffer && Size > 0) std::memset(Buffer, 0, static_cast<size_t>(Size));
  if (n == 0 || !isOpen_) return 0;
  // Whatever is waiting in the port now came before this command (a reply later than the last
  // exchange waited for): it must not be read as this command's answer.
  ::tcflush(fd_, TCIFLUSH);
  if (!WriteCommand(Bytes.data(), n)) return 0;  // nothing will answer a command that did not go out
  if (WriteReadPause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(WriteReadPause));
  if (!Buffer || Size <= 0) return static_cast<int>(n);
  int total = 0;
  while (total < Size - 1) {
    const short ready = WaitReady(fd_, POLLIN, kReadQuietMs);
    if (ready == 0) break;  // quiet for the quiet time: the reply is over
    if (ready & POLLIN) {
      const ssize_t r = ::read(fd_, Buffer + total, static_cast<size_t>(Size - 1 - total));
      if (r > 0) {
        total += static_cast<int>(r);
        continue;
      }
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    }
    failed_ = true;  // hung up, or the read failed: the device is gone
    break;
  }
  return total;
}

std::string TSComm::TakeReceived() { return rx_->Take(); }

std::unique_ptr<TSerialLink> MakeSerialLink(TLinkReceiver* Receiver, int MessageId, bool WithThread) {
  auto link = std::make_unique<TSComm>(Receiver, !WithThread);
  link->MessageId = MessageId;
  return link;
}
