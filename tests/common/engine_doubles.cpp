/*
 * Implements the engine's fake serial and network links and the log capture. Each serial link
 * keeps its state in a shared TFakePort: it records every open, close and write there and answers
 * each exchange from that port's queue of replies. The test reads the results from the port, even
 * after the engine has released the link. The factory binds each link to one of two ports by the
 * low bit of the message id.
 */
#include "common/engine_doubles.h"

#include <cstring>

bool TFakeSerialLink::Open(const QString& Name, int Baud) {
  // Every attempt is counted, even one that fails. Open takes OpenResult, so a test can make the
  // port refuse to open, and a new open clears Failed.
  ++port_->Opens;
  port_->OpenedName = Name;
  port_->OpenedBaud = Baud;
  port_->Open = port_->OpenResult;
  port_->Failed = false;
  return port_->Open;
}

bool TFakeSerialLink::Close() {
  // Only closing an open port is counted, so closing twice counts once.
  if (port_->Open) ++port_->Closes;
  port_->Open = false;
  return true;
}

bool TFakeSerialLink::Write(const std::string& Bytes) {
  if (!port_->Open || Bytes.empty()) return false;
  port_->Written.push_back(Bytes);
  return true;
}

int TFakeSerialLink::WriteAndRead(const std::string& Bytes, char* Buffer, int Size) {
  if (!port_->Open || Bytes.empty()) return 0;
  // The buffer is zeroed before anything else, so a failed or silent exchange leaves it empty.
  if (Buffer && Size > 0) std::memset(Buffer, 0, static_cast<size_t>(Size));
  // A vanished device marks the exchange as failed and does not record the bytes as written.
  if (port_->Gone) {
    port_->Failed = true;
    return 0;
  }
  port_->Written.push_back(Bytes);
  // With no reply queued, the write is still recorded and 0 comes back, which the fake treats as
  // silence.
  if (port_->Replies.empty() || !Buffer || Size <= 0) return 0;
  std::string reply = port_->Replies.front();
  port_->Replies.pop_front();
  // One byte is kept free. With Size 8 and a ten-byte reply, only seven bytes are copied, and the
  // zeroed eighth byte ends the text; the rest of that reply is dropped.
  const size_t n = std::min(reply.size(), static_cast<size_t>(Size - 1));
  std::memcpy(Buffer, reply.data(), n);
  return static_cast<int>(n);
}

std::string TFakeSerialLink::TakeReceived() { return std::exchange(port_->Received, std::string()); }

TSerialLinkFactory TFakeSerialPorts::Factory() {
  return [this](TLinkReceiver*, int MessageId, bool WithThread) -> std::unique_ptr<TSerialLink> {
    // Even ids get Ports[0] and odd ids get Ports[1]; 5 & 1 is 1, for example. WithThread is set
    // again by each link made on that port.
    auto& port = Ports[MessageId & 1];
    port->WithThread = WithThread;
    return std::make_unique<TFakeSerialLink>(port);
  };
}

bool TFakeNetLink::Connect(QString& Error) {
  IsUp = ConnectResult;
  if (!IsUp) Error = ConnectError;
  return IsUp;
}

bool TFakeNetLink::WriteLn(const std::string& Text) {
  if (!IsUp) return false;
  Lines.push_back(Text);
  return true;
}

TLogCapture::TLogCapture() {
  // The sink that was active before is kept, and the destructor puts it back.
  previous_ = SetLogSink([this](const QString& Text, bool Announce) {
    Lines << Text;
    if (Announce) Announced << Text;
  });
}

TLogCapture::~TLogCapture() { SetLogSink(previous_); }
