#pragma once
// One running program per settings folder. The first start listens on a local socket in the
// settings folder; a later start on the same folder finds it there, asks it to come to the front
// and ends, so the same serial ports are never opened twice. A socket file left behind by a
// program that was killed or crashed answers nobody: the next start removes it and listens anew.
// No widgets here: what "come to the front" means is the owner's business (ActivationRequested).

#include <QObject>
#include <QString>

class QLocalServer;

class TInstanceGuard : public QObject {
  Q_OBJECT

 public:
  enum TClaim {
    icFirst,       // no other program runs on this folder: this one goes on (and listens)
    icHandedOver,  // another program runs on this folder and was asked to come to the front
    icNoAnswer,    // another program holds the socket but did not answer in time
  };

  // Folder: the settings folder (created when missing).
  explicit TInstanceGuard(const QString& Folder, QObject* Parent = nullptr);
  ~TInstanceGuard() override;

  // Decides whether this program goes on. Waits at most AnswerTimeoutMs for a running one.
  TClaim Claim(int AnswerTimeoutMs = 5000);
  // The socket's path: "lenzo2-instance.socket" in the folder, or, when that path is too long
  // for a local socket, a name derived from it in the runtime folder.
  QString SocketPath() const { return FSocketPath; }
  bool Listening() const;
  // Why listening failed (the program then runs without the guard).
  QString ListenError() const { return FListenError; }

  static QString SocketPathFor(const QString& Folder);

 Q_SIGNALS:
  // A later start on the same folder asked this program to come to the front.
  void ActivationRequested();

 private:
  void AcceptConnections();

  QString FFolder;
  QString FSocketPath;
  QString FListenError;
  QLocalServer* FServer = nullptr;
};
