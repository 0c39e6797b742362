#pragma once
// One serial port link (8 data bits, no parity, 1 stop bit, no flow control) on a terminal
// device, with an optional receive thread that reports every byte to a receiver.

#include <QString>

#include <atomic>
#include <memory>
#include <termios.h>

#include "links/Lnz2_linkif.h"

class QObject;
class TReadThread;
struct TSCommRxState;

// The device file a port name stands for: a name starting with "/" is used as it is, "COMn"
// (any case, n >= 1) is /dev/ttyS(n-1) so definitions made elsewhere keep working, and any
// other name is looked up under /dev/. Empty for a name that cannot be a port (empty, or
// climbing out of /dev/ with "..").
QString SerialDevicePath(const QString& PortName);

// The operator's words for a port that did not open: Path the device file, Error the errno of
// the failing step. Permission denied carries the hint to join the dialout group.
QString SerialOpenErrorText(const QString& Path, int Error);

// The operator's words for a port that failed while open (PortName as in the definition).
QString SerialPortStoppedText(const QString& PortName);

class TSComm : public TSerialLink {
 public:
  // Owner receives the notifications (on the thread that constructs the link, which must run
  // an event loop); without an owner no receive thread is ever started.
  TSComm(TLinkReceiver* Owner, bool NoReceiveThread);
  ~TSComm() override;
  TSComm(const TSComm&) = delete;
  TSComm& operator=(const TSComm&) = delete;

  bool Open(const QString& PortName, int Baud) override;
  // Stops the receive thread (no notification runs after this returns), restores the port's
  // earlier settings and closes it. Safe to call from inside one of the link's notifications.
  bool Close() override;
  bool IsOpen() const override { return isOpen_; }
  bool Write(const std::string& Bytes) override;
  int WriteAndRead(const std::string& Bytes, char* Buffer, int Size) override;
  std::string TakeReceived() override;
  void SetWriteReadPause(int Ms) override { WriteReadPause = Ms; }
  bool Failed() const override { return failed_; }
  bool InUse() const override { return inUse_; }
  QString OpenError() const override { return openError_; }

  // True while the receive thread runs (it ends at Close or when the port fails).
  bool Receiving() const;

  int MessageId = 0;
  int WriteReadPause = 100;
  unsigned char Terminator = 10;
  int Baud = 0;
  QString PortPath;

 private:
  // Writes N bytes, waiting a bounded time for a slow line; false when they did not all go out.
  bool WriteCommand(const char* Data, size_t N);

  TLinkReceiver* owner_;
  bool noReceiveThread_;
  bool isOpen_ = false;
  std::atomic<bool> failed_{false};  // set by the thread of an exchange, read by the owner's
  bool inUse_ = false;
  QString openError_;
  int fd_ = -1;
  struct termios savedSettings_ {};
  bool haveSaved_ = false;
  QObject* notifier_ = nullptr;
  std::shared_ptr<int> notifyDepth_ = std::make_shared<int>(0);
  std::shared_ptr<TSCommRxState> rx_;
  std::unique_ptr<TReadThread> receiveThread_;
};
