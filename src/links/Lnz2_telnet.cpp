#include "links/Lnz2_telnet.h"

#include <QTcpSocket>

#include <libtelnet.h>

namespace {
// What we agree to when the server asks: tell our terminal type, let the server suppress
// go-ahead and echo, and exchange 8-bit data both ways. Anything else is refused.
const telnet_telopt_t kTelopts[] = {
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

TLnz2Telnet::TLnz2Telnet(QObject* Parent) : QObject(Parent), socket_(new QTcpSocket(this)) {
  connect(socket_, &QTcpSocket::readyRead, this, &TLnz2Telnet::SocketReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &TLnz2Telnet::SocketDisconnected);
  ResetProtocol();
}

TLnz2Telnet::~TLnz2Telnet() {
  closingOurselves_ = true;
  socket_->disconnect(this);
  socket_->abort();
  if (telnet_) telnet_free(telnet_);
}

void TLnz2Telnet::ResetProtocol() {
  compressionForced_ = false;
  if (telnet_) telnet_free(telnet_);
  telnet_ = telnet_init(kTelopts, &TLnz2Telnet::TelnetEvent, 0, this);
}

bool TLnz2Telnet::Connect(QString& Error) {
  if (socket_->state() != QAbstractSocket::UnconnectedState) {
    closingOurselves_ = true;
    socket_->abort();
    closingOurselves_ = false;
  }
  ResetProtocol();
  received_.clear();
  socket_->connectToHost(host_, port_);
  if (socket_->waitForConnected(kTelnetConnectTimeoutMs)) return true;
  Error = socket_->errorString();
  if (Error.isEmpty()) Error = QStringLiteral("Connection timed out");
  closingOurselves_ = true;
  socket_->abort();
  closingOurselves_ = false;
  return false;
}

void TLnz2Telnet::Disconnect() {
  if (socket_->state() == QAbstractSocket::UnconnectedState) return;
  closingOurselves_ = true;
  socket_->disconnectFromHost();
  if (socket_->state() != QAbstractSocket::UnconnectedState &&
      !socket_->waitForDisconnected(kTelnetDisconnectTimeoutMs))
    socket_->abort();
  closingOurselves_ = false;
}

bool TLnz2Telnet::Connected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

bool TLnz2Telnet::WriteLn(const std::string& Text) {
  if (!Connected() || !telnet_) return false;
  const std::string line = Text + "\r\n";
  sendFailed_ = false;
  telnet_send(telnet_, line.data(), line.size());
  socket_->flush();
  return !sendFailed_ && Connected();
}

void TLnz2Telnet::SocketReadyRead() {
  const QByteArray bytes = socket_->readAll();
  ReceiveBytes(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TLnz2Telnet::ReceiveBytes(const char* Bytes, size_t Size) {
  if (Size == 0 || !telnet_ || compressionForced_) return;
  received_.clear();
  telnet_recv(telnet_, Bytes, Size);
  const std::string data = std::move(received_);
  received_.clear();
  if (!data.empty() && OnDataAvailable) OnDataAvailable(data);
  // A peer that compresses what follows although we refused it is no peer we can read: the
  // connection fails (the owner hears of it as of any lost connection).
  if (compressionForced_ && socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
}

void TLnz2Telnet::SocketDisconnected() {
  if (closingOurselves_) return;
  // Bytes that came in with the close still belong to the owner.
  if (socket_->bytesAvailable() > 0) SocketReadyRead();
  if (OnDisconnected) OnDisconnected();
}

void TLnz2Telnet::TelnetEvent(telnet_t* Telnet, telnet_event_t* Event, void* UserData) {
  auto* self = static_cast<TLnz2Telnet*>(UserData);
  switch (Event->type) {
    case TELNET_EV_DATA:
      if (!self->compressionForced_) self->received_.append(Event->data.buffer, Event->data.size);
      break;
    case TELNET_EV_COMPRESS:
      // The protocol library inflates from here on, whatever we answered: a few bytes could
      // stand for megabytes. Nothing more from this connection is taken.
      if (Event->compress.state) self->compressionForced_ = true;
      break;
    case TELNET_EV_SEND:
      if (self->socket_->write(Event->data.buffer, static_cast<qint64>(Event->data.size)) !=
          static_cast<qint64>(Event->data.size))
        self->sendFailed_ = true;
      break;
    case TELNET_EV_TTYPE:
      if (Event->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(Telnet, self->terminal_.constData());
      break;
    default:
      break;
  }
}
