#pragma once
// What the engine and the windows need of a link, apart from how a link is made. The serial
// link (TSComm) and the telnet client implement these; tests substitute doubles.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Receiver of a serial link's notifications. Called on the user-interface thread while the
// link's receive thread waits for the call to return.
class TLinkReceiver {
 public:
  virtual ~TLinkReceiver() = default;
  // A byte was stored (the byte widened as a signed 8-bit value).
  virtual void LinkChar(int Byte, int MessageId) = 0;
  // The line-end byte was stored; Length is the number of bytes collected.
  virtual void LinkLine(int Length, int MessageId) = 0;
  // The receive buffer was full and has just been emptied.
  virtual void LinkOverflow(int MessageId) = 0;
  // The port failed while open (device gone): the link has stopped receiving.
  virtual void LinkLost(int MessageId) { (void)MessageId; }
};

// One serial port link.
class TSerialLink {
 public:
  virtual ~TSerialLink() = default;
  virtual bool Open(const QString& PortName, int Baud) = 0;
  virtual bool Close() = 0;
  virtual bool IsOpen() const = 0;
  // Writes all bytes; false when nothing to write or not all were written.
  virtual bool Write(const std::string& Bytes) = 0;
  // Writes, pauses WriteReadPause ms, then reads until the line is quiet into Buffer (Size bytes
  // zeroed first, at most Size - 1 kept). Returns the number of reply bytes.
  virtual int WriteAndRead(const std::string& Bytes, char* Buffer, int Size) = 0;
  // The collected bytes (background mode), emptying the buffer.
  virtual std::string TakeReceived() = 0;
  virtual void SetWriteReadPause(int Ms) = 0;
  // The port failed while open (a write or read ended in an error: the device is gone). Stays
  // set until the next Open.
  virtual bool Failed() const { return false; }
  // The last Open failed because another link or program holds the port.
  virtual bool InUse() const { return false; }
  // Why the last Open failed, in words for the operator (empty after a good open).
  virtual QString OpenError() const { return IsOpen() ? QString() : QStringLiteral("the port could not be opened"); }
};

// Makes a serial link: Receiver gets the notifications tagged MessageId; WithThread starts a
// receive thread at open.
using TSerialLinkFactory =
    std::function<std::unique_ptr<TSerialLink>(TLinkReceiver* Receiver, int MessageId, bool WithThread)>;

// The program's serial links (TSComm).
std::unique_ptr<TSerialLink> MakeSerialLink(TLinkReceiver* Receiver, int MessageId, bool WithThread);

// One telnet-style TCP connection: one command per line, CR LF appended.
class TNetLink {
 public:
  virtual ~TNetLink() = default;
  virtual void SetHost(const QString& Host) = 0;
  virtual void SetPort(uint16_t Port) = 0;
  // Connects (bounded in time). On failure returns false and sets Error to the reason.
  virtual bool Connect(QString& Error) = 0;
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;
  // Sends Text followed by CR LF.
  virtual bool WriteLn(const std::string& Text) = 0;
  // Received data with telnet sequences removed, delivered on the user-interface thread.
  std::function<void(const std::string&)> OnDataAvailable;
  // The peer closed the connection or it failed.
  std::function<void()> OnDisconnected;
};
