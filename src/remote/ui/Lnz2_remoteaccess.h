#pragma once
// Remote access on the user-interface thread: binds the served devices to the controller
// windows, publishes each window's state after its refresh, and carries out the remote writes
// through the same calls as the operator's controls, marking their log lines as remote.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "remote/Lnz2_remoteboard.h"
#include "remote/Lnz2_remoteoptions.h"
#include "remote/Lnz2_remoteserver.h"

class TLnz2PsuWin;

// What a remote client sees of one controller window.
TRemoteSnapshot RemoteSnapshotOf(const TLnz2PsuWin& Window);

class TLnz2RemoteAccess : public QObject {
  Q_OBJECT
 public:
  // Log lines written while a remote request is carried out end with this.
  static constexpr const char* kRemoteMark = " (remote)";

  explicit TLnz2RemoteAccess(const QString& OptionsFile, QObject* Parent = nullptr);
  ~TLnz2RemoteAccess() override;

  const TRemoteOptions& Options() const { return options_; }
  // A server implementation is built into this program.
  bool Available() const;
  bool Running() const { return server_ && server_->Running(); }
  // The server can still start in this program session.
  bool CanStart() const;
  // The address clients use for the first served controller.
  QString ClientAddress() const;
  int ServedCount() const { return static_cast<int>(served_.size()); }
  // One line on what remote access does now, for the operator.
  QString StateText() const;

  // Serves Controllers (device n = the n-th window); empty when it serves, else why not.
  QString Start(const QList<TLnz2PsuWin*>& Controllers);
  // Refuses what waits, stops the server and waits for its threads. Why: told to a client whose
  // write was waiting.
  void Stop(const QString& Why);
  // Stores Options and switches the server accordingly; returns what the operator must be told
  // (empty when everything took effect).
  QString Apply(const TRemoteOptions& New, const QList<TLnz2PsuWin*>& Controllers);

  // Carries out one request now (on the user-interface thread).
  TRemoteResult Execute(const TRemoteRequest& Request);

 private:
  void Publish(TLnz2PsuWin& Window);
  void SetHooks(bool On);
  QString optionsFile_;
  TRemoteOptions options_;
  TRemoteBoard board_;
  std::unique_ptr<TLnz2RemoteServer> server_;
  QList<QPointer<TLnz2PsuWin>> served_;
};
