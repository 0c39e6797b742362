#pragma once
// The network link: one telnet-style TCP connection carrying command lines. The telnet protocol
// (option negotiation, escaped 0xFF bytes) is handled by libtelnet; the owner sees only data.

#include <QObject>
#include <QString>

#include <string>

#include "links/Lnz2_linkif.h"

class QTcpSocket;
struct telnet_t;
union telnet_event_t;

// Longest a connection attempt may take before it is given up.
constexpr int kTelnetConnectTimeoutMs = 3000;
// Longest Disconnect waits for unsent bytes to leave before dropping the connection: the whole
// pause the engine allows for closing the network link.
constexpr int kTelnetDisconnectTimeoutMs = 250;

class TLnz2Telnet : public QObject, public TNetLink {
  Q_OBJECT
 public:
  explicit TLnz2Telnet(QObject* Parent = nullptr);
  ~TLnz2Telnet() override;

  void SetHost(const QString& Host) override { host_ = Host; }
  void SetPort(uint16_t Port) override { port_ = Port; }
  QString Host() const { return host_; }
  uint16_t Port() const { return port_; }
  // The terminal type reported when the server asks ("dumb").
  void SetTerminal(const QString& Terminal) { terminal_ = Terminal.toLatin1(); }

  // Connects to Host:Port, waiting at most kTelnetConnectTimeoutMs. On failure: false, Error
  // holds the socket's own message and the client is disconnected again.
  bool Connect(QString& Error) override;
  // Ends the connection (our own doing: OnDisconnected is not called).
  void Disconnect() override;
  bool Connected() const override;
  // Sends Text and CR LF as one line; 0xFF bytes go out doubled, as telnet wants them.
  bool WriteLn(const std::string& Text) override;
  // Decodes bytes as they arrived from the peer (answering its negotiation) and hands the data
  // to OnDataAvailable. Called for every arrival on the socket.
  void ReceiveBytes(const char* Bytes, size_t Size);

 private:
  void SocketReadyRead();
  void SocketDisconnected();
  void ResetProtocol();
  static void TelnetEvent(telnet_t* Telnet, telnet_event_t* Event, void* UserData);

  QTcpSocket* socket_;
  telnet_t* telnet_ = nullptr;
  QString host_;
  uint16_t port_ = 9100;
  QByteArray terminal_ = "dumb";
  std::string received_;    // data decoded from one arrival
  bool closingOurselves_ = false;
  bool sendFailed_ = false;
  bool compressionForced_ = false;  // the peer started compression we refused
};
