#include "support/Vqs_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr const char* kSocketName = "lenzo2-instance.socket";
constexpr const char* kLockName = "lenzo2-instance.lock";
constexpr const char* kActivate = "activate\n";
constexpr const char* kDone = "ok\n";
// sockaddr_un holds 108 bytes with the closing zero on Linux; keep a margin.
constexpr int kMaxSocketPath = 100;
// A client that sends more than this without a line end is not one of ours.
constexpr qint64 kMaxRequest = 256;

QString WithSlash(const QString& Folder) { return Folder.endsWith('/') ? Folder : Folder + '/'; }

}  // namespace

TInstanceGuard::TInstanceGuard(const QString& Folder, QObject* Parent)
    : QObject(Parent), FFolder(WithSlash(Folder)), FSocketPath(SocketPathFor(Folder)) {}

TInstanceGuard::~TInstanceGuard() {
  // close() removes the socket file, so the next start finds no leftover.
  if (FServer) FServer->close();
}

QString TInstanceGuard::SocketPathFor(const QString& Folder) {
  const QString inFolder = WithSlash(QDir::cleanPath(Folder)) + kSocketName;
  if (inFolder.toLocal8Bit().size() <= kMaxSocketPath) return inFolder;
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  const QByteArray hash = QCryptographicHash::hash(inFolder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return WithSlash(base) + "lenzo2-" + QString::fromLatin1(hash) + ".socket";
}

bool TInstanceGuard::Listening() const { return FServer && FServer->isListening(); }

TInstanceGuard::TClaim TInstanceGuard::Claim(int AnswerTimeoutMs) {
  QDir().mkpath(FFolder);
  // Two starts at the same moment (a double click that repeats) must not both find no
  // program and both listen: the decision is taken under a lock. A lock left by a killed
  // program names a process that no longer runs, and QLockFile takes it over.
  QLockFile lock(FFolder + kLockName);
  lock.setStaleLockTime(0);
  const bool locked = lock.tryLock(AnswerTimeoutMs + 2000);

  QLocalSocket peer;
  peer.connectToServer(FSocketPath);
  if (peer.waitForConnected(1000)) {
    peer.write(kActivate);
    peer.waitForBytesWritten(1000);
    QDeadlineTimer deadline(AnswerTimeoutMs);
    while (!peer.canReadLine() && peer.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
      peer.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    const bool answered = peer.canReadLine() && peer.readLine() == kDone;
    peer.abort();
    return answered ? icHandedOver : icNoAnswer;
  }

  // Nobody answers: any socket file there is a leftover of a program that ended without
  // removing it (killed, crashed).
  QLocalServer::removeServer(FSocketPath);
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(FSocketPath)) {
    FListenError = FServer->errorString();
    delete FServer;
    FServer = nullptr;
  } else {
    connect(FServer, &QLocalServer::newConnection, this, &TInstanceGuard::AcceptConnections);
  }
  if (locked) lock.unlock();
  return icFirst;
}

void TInstanceGuard::AcceptConnections() {
  while (QLocalSocket* s = FServer->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, this, [this, s] {
      if (!s->canReadLine()) {
        if (s->bytesAvailable() > kMaxRequest) s->abort();
        return;
      }
      const QByteArray line = s->readLine(kMaxRequest);
      if (line == kActivate) {
        s->write(kDone);
        s->flush();
        Q_EMIT ActivationRequested();
      }
      s->disconnectFromServer();
    });
  }
}
