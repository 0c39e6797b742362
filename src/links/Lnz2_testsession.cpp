#include "links/Lnz2_testsession.h"

#include "control/Lnz2_psuctrl.h"
#include "links/Lnz2_traffic.h"
#include "support/Vqs_format.h"

const QString TLnz2TestSession::kStatusOk = QStringLiteral("Connection OK");
const QString TLnz2TestSession::kStatusFailed = QStringLiteral("Connection FAILED.  Check port settings.");

QString TLnz2TestSession::StatusInUse(const QString& Port) {
  return QStringLiteral("Connection FAILED.  ") + Port +
         QStringLiteral(" is in use by a connected controller or another program.");
}

TLnz2TestSession::TLnz2TestSession(const TCtrlDef& Definition, int Link, TNetLink* Socket)
    : def_(Definition), link_(Link == 1 ? 1 : 0), socket_(Socket) {}

TLnz2TestSession::~TLnz2TestSession() { Close(); }

QString TLnz2TestSession::Caption(const TCtrlDef& d, int Link) {
  QString c = ReadText(d.LongDescr) + QStringLiteral(":  ");
  switch (d.ConnectType) {
    case connSerial:
      c += QStringLiteral("Serial port: ") + (Link == 1 ? ReadText(d.COM2) : ReadText(d.COM1)) + QStringLiteral("  ") +
           IntToText(d.BaudRate[Link == 1 ? 1 : 0]) + QStringLiteral(" baud");
      break;
    case connEthernet:
      c += QStringLiteral("Ethernet:   IP ") + ReadText(d.IP) + QStringLiteral("  Port: ") + IntToText(d.IPPort);
      break;
    default:
      break;
  }
  return c;
}

QString TLnz2TestSession::PortName() const { return link_ == 1 ? ReadText(def_.COM2) : ReadText(def_.COM1); }

QString TLnz2TestSession::Stamp(const QTime& T) const { return TimeToStr(T); }

bool TLnz2TestSession::Open() {
  Close();
  // The terminal's own services do nothing, and it gives no link receiver: its serial links
  // then never start a receive thread, and every reply is read by the exchange itself.
  engine_ = std::make_unique<TLnz2PsuCtrl>(static_cast<TLnz2PsuOwner*>(this), &def_, socket_);
  if (factory_) engine_->SetSerialLinkFactory(factory_);
  if (clock_) engine_->SetClock(clock_);
  engine_->SetSimTimerEnabled(false);  // the virtual supply is never polled here
  engine_->OpenLinks(Selector());
  if (engine_->IsConnected(Selector())) {
    status_ = kStatusOk;
    return true;
  }
  const TSerialLink* port = engine_->SerialLink[link_].get();
  const bool inUse = def_.ConnectType == connSerial && port && port->InUse();
  status_ = inUse ? StatusInUse(PortName()) : kStatusFailed;
  Close();
  return false;
}

QStringList TLnz2TestSession::SendOnce(const std::string& Text) {
  QStringList out;
  QStringList reply;
  QTime t = Now();
  for (int retriesLeft = 2; engine_;) {
    if (!engine_->IsConnected(Selector())) {
      // The link went away in an earlier reconnect round: say so instead of sending nothing.
      out << Stamp(Now()) + QStringLiteral(":  Not connected");
      status_ = kStatusFailed;
      break;
    }
    engine_->ExchangeAlone(Text, Selector(), &reply);
    t = Now();
    if (def_.ConnectType != connSerial) {
      reply.clear();  // network replies arrive as data; the virtual supply's "OK" is not shown
      break;
    }
    if (!reply.isEmpty()) break;
    out << Stamp(t) + QStringLiteral(": No response - reconnecting");
    engine_->Disconnect();
    engine_->Clock().SleepMs(1000);
    engine_->OpenLinks(Selector());
    if (--retriesLeft > 0) continue;
    out << Stamp(t) + QStringLiteral(":  Timed out");
    break;
  }
  for (const QString& l : reply) out << Stamp(t) + QStringLiteral(":  ") + l;
  return out;
}

QStringList TLnz2TestSession::DataLines(const std::string& Data) const {
  // The delivery ends at its first zero byte, as the controller window reads it.
  const size_t end = Data.find('\0');
  const std::string text = end == std::string::npos ? Data : Data.substr(0, end);
  return {Stamp(Now()), FromBytes(text), QString()};
}

QStringList TLnz2TestSession::PeerClosed() {
  if (!engine_ || !engine_->IsConnected(Selector())) return {};
  engine_->Disconnect();
  status_ = QStringLiteral("Connection closed by the other side.");
  return {Stamp(Now()) + QStringLiteral(":  Connection closed by the other side")};
}

void TLnz2TestSession::Close() {
  if (!engine_) return;
  engine_->Disconnect();
  engine_.reset();
}
