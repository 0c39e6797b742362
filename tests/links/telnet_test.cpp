// The network link against a small telnet-speaking server on 127.0.0.1.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "links/Lnz2_telnet.h"
#include "link_test_util.h"

namespace {

// A single 0xFF byte, built with an explicit size so exactly that one byte is taken. Doubled, it
// is the escaped data byte that the tests send and expect.
const QByteArray kIac("\xFF", 1);
// Turns a list of integers into bytes, narrowing each one to char, so protocol bytes above 127
// such as 255 can be written as plain numbers.
QByteArray Bytes(std::initializer_list<int> List) {
  QByteArray b;
  for (int v : List) b.append(static_cast<char>(v));
  return b;
}

class TelnetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free loopback port. The client is then pointed at whatever
    // serverPort() reports, so tests never depend on a fixed port.
    ASSERT_TRUE(Server.listen(QHostAddress::LocalHost, 0));
    Client.SetHost("127.0.0.1");
    Client.SetPort(Server.serverPort());
    // Each delivery is kept as its own element, so tests can check how arrivals were split as well
    // as their joined text.
    Client.OnDataAvailable = [this](const std::string& d) { Arrivals.push_back(d); };
    Client.OnDisconnected = [this] { ++Disconnects; };
  }
  // Connects the client and returns the server's end of the connection.
  QTcpSocket* ConnectClient() {
    QString error;
    EXPECT_TRUE(Client.Connect(error)) << error.toStdString();
    EXPECT_TRUE(Client.Connected());
    // The server only sees the connection once the event loop has run, so Connect returning true
    // is not enough. nextPendingConnection gives null if nothing arrived, which callers assert
    // against.
    EXPECT_TRUE(PumpUntil([&] { return Server.hasPendingConnections(); }));
    return Server.nextPendingConnection();
  }
  std::string AllData() const {
    std::string s;
    for (const auto& a : Arrivals) s += a;
    return s;
  }
  // Reads whatever the server end has received until Wanted appears or PumpUntil gives up. The
  // bytes gathered so far are returned either way, so a failed wait shows up as a mismatch in the
  // caller's check.
  static QByteArray ReadUntil(QTcpSocket* Peer, const QByteArray& Wanted) {
    QByteArray got;
    PumpUntil([&] {
      got += Peer->readAll();
      return got.contains(Wanted);
    });
    return got;
  }

  QTcpServer Server;
  TLnz2Telnet Client;
  std::vector<std::string> Arrivals;
  int Disconnects = 0;
};

TEST_F(TelnetTest, AnswersNegotiationAndDeliversDataWithoutTelnetSequences) {
  QTcpSocket* peer = ConnectClient();
  ASSERT_NE(peer, nullptr);
  // What a serial-to-network server says first, with data and an escaped 0xFF in between.
  peer->write(Bytes({255, 253, 24, 255, 251, 3, 255, 251, 1, 255, 253, 0}));
  peer->write(QByteArray("S Ok ") + kIac + kIac + "\r\n");
  peer->write(Bytes({255, 250, 24, 1, 255, 240}));  // what is your terminal type?
  peer->flush();

  // The end pair closes the client's terminal-type answer, the last thing it is expected to send,
  // so reading up to it collects every negotiation reply.
  const QByteArray answer = ReadUntil(peer, Bytes({255, 240}));
  EXPECT_TRUE(answer.contains(Bytes({255, 251, 24}))) << "WILL TTYPE";
  EXPECT_TRUE(answer.contains(Bytes({255, 253, 3}))) << "DO SGA";
  EXPECT_TRUE(answer.contains(Bytes({255, 253, 1}))) << "DO ECHO";
  EXPECT_TRUE(answer.contains(Bytes({255, 251, 0}))) << "WILL BINARY";
  EXPECT_TRUE(answer.contains(Bytes({255, 250, 24, 0}) + "dumb" + Bytes({255, 240})));

  // 8 is the length of "S Ok \xFF\r\n" once the doubled 0xFF collapses to one byte: 5 + 1 + 2.
  ASSERT_TRUE(PumpUntil([&] { return AllData().size() >= 8; }));
  // None of the negotiation bytes reach OnDataAvailable, only the data written between them.
  EXPECT_EQ(AllData(), std::string("S Ok \xFF\r\n"));
}

TEST_F(TelnetTest, EachArrivalIsDeliveredOnItsOwnEvenWithASequenceSplitAcrossThem) {
  QTcpSocket* peer = ConnectClient();
  ASSERT_NE(peer, nullptr);
  // The chunk ends in a lone 0xFF whose partner has not arrived yet. "AB" must still be handed
  // over at once, without waiting for it.
  peer->write(QByteArray("AB") + kIac);
  peer->flush();
  ASSERT_TRUE(PumpUntil([&] { return Arrivals.size() == 1; }));
  PumpFor(50);
  peer->write(kIac + "C");
  peer->flush();
  ASSERT_TRUE(PumpUntil([&] { return Arrivals.size() == 2; }));
  EXPECT_EQ(Arrivals[0], "AB");
  // The 0xFF held back from the first arrival pairs with the next one into a single data byte,
  // delivered together with "C".
  EXPECT_EQ(Arrivals[1], "\xFF" "C");
}

TEST_F(TelnetTest, WriteLnSendsTheLineWithCrLfAndDoubles0xFF) {
  QTcpSocket* peer = ConnectClient();
  ASSERT_NE(peer, nullptr);
  // Line ends already in the text are left as they are and CR LF is appended, so "S\n" goes out as
  // "S\n\r\n".
  EXPECT_TRUE(Client.WriteLn("S\n"));
  EXPECT_TRUE(Client.WriteLn("DCP/\r"));
  EXPECT_TRUE(Client.WriteLn("\xFFx"));
  const QByteArray expected = QByteArray("S\n\r\nDCP/\r\r\n") + kIac + kIac + "x\r\n";
  EXPECT_EQ(ReadUntil(peer, "x\r\n"), expected);
}

// Closing the server frees its port, so connecting to it again is refused by the local stack.
TEST_F(TelnetTest, RefusedConnectionGivesTheReasonAndStaysDisconnected) {
  const quint16 port = Server.serverPort();
  Server.close();
  Client.SetPort(port);
  QString error;
  EXPECT_FALSE(Client.Connect(error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(error.contains("refused", Qt::CaseInsensitive)) << error.toStdString();
  EXPECT_FALSE(Client.Connected());
  EXPECT_FALSE(Client.WriteLn("S"));
  PumpFor(50);
  // A connection that never opened is not reported as a disconnect.
  EXPECT_EQ(Disconnects, 0);
}

TEST_F(TelnetTest, PeerClosingIsReportedOnceAfterItsLastData) {
  QTcpSocket* peer = ConnectClient();
  ASSERT_NE(peer, nullptr);
  peer->write("bye\r\n");
  peer->disconnectFromHost();
  // The peer's last data and its close arrive close together. After more pumping, the callback
  // must still have fired exactly once.
  ASSERT_TRUE(PumpUntil([&] { return Disconnects > 0; }));
  PumpFor(100);
  EXPECT_EQ(Disconnects, 1);
  EXPECT_FALSE(Client.Connected());
  EXPECT_EQ(AllData(), "bye\r\n");
  EXPECT_FALSE(Client.WriteLn("S"));
}

TEST_F(TelnetTest, OwnDisconnectIsNoPeerCloseAndTheClientConnectsAgain) {
  QTcpSocket* peer = ConnectClient();
  ASSERT_NE(peer, nullptr);
  // A disconnect the client asks for itself does not fire OnDisconnected, so only the server end
  // is watched to see the connection end.
  Client.Disconnect();
  EXPECT_FALSE(Client.Connected());
  ASSERT_TRUE(PumpUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_EQ(Disconnects, 0);

  // The same client object connects again, and the new server end receives the next line.
  QTcpSocket* again = ConnectClient();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(Client.WriteLn("S"));
  EXPECT_EQ(ReadUntil(again, "\r\n"), "S\r\n");
}

}  // namespace

// The protocol library inflates everything after a compression start, even one we refused: a
// few bytes could stand for megabytes of "replies". Such a peer is dropped like a lost one.
TEST_F(TelnetTest, APeerThatForcesCompressionIsDroppedAndNothingInflatedArrives) {
  QTcpSocket* peer = ConnectClient();
  ASSERT_NE(peer, nullptr);
  const QByteArray inflated(100000, 'S');
  // qCompress puts a 4-byte length in front of the zlib stream; mid(4) drops it so the peer sends
  // a bare stream.
  const QByteArray zlibStream = qCompress(inflated).mid(4);  // without Qt's length prefix
  // The peer sends a line, then announces option 86 and starts it unasked, followed by bytes that
  // would inflate to 100000 'S'.
  peer->write(QByteArray("ok\r\n") + Bytes({255, 251, 86, 255, 250, 86, 255, 240}) + zlibStream);
  peer->flush();
  ASSERT_TRUE(PumpUntil([&] { return Disconnects > 0; }));
  PumpFor(50);
  // Only the text before the compression start is delivered; none of the inflated bytes arrive.
  EXPECT_EQ(AllData(), "ok\r\n");
  EXPECT_EQ(Disconnects, 1);
  EXPECT_FALSE(Client.Connected());
}
