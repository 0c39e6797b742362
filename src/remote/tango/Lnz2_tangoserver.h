#pragma once
// The Tango device server's life in the program: started on a thread of its own without a
// database, stopped by killing its admin device and joining that thread. A second thread pushes
// change events whenever the user-interface thread publishes.
//
// The Tango library keeps its server in one object per process that cannot be set up twice:
// once a server has run (or failed to start), it can start again only in a new program run.

#include <atomic>
#include <memory>
#include <thread>

#include "remote/Lnz2_remoteserver.h"

class TLnz2TangoServer : public TLnz2RemoteServer {
 public:
  TLnz2TangoServer() = default;
  ~TLnz2TangoServer() override;

  std::string Start(const TRemoteServerSetup& Setup) override;
  void Stop() override;
  bool Running() const override { return running_; }
  bool CanStart() const override;

 private:
  void PushEvents();
  TRemoteServerSetup setup_;
  std::thread server_;
  std::thread events_;
  std::atomic<bool> stopEvents_{false};
  bool running_ = false;
};

// The module's entry: a new server, owned by the caller.
extern "C" __attribute__((visibility("default"))) TLnz2RemoteServer* Lnz2CreateRemoteServer();
