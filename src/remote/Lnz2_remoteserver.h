#pragma once
// The device server that serves the controllers to remote clients, as the rest of the program
// sees it. The one implementation (Tango) lives in its own library that only the program links;
// the program entry installs its factory, so builds and tests without it need no Tango.

#include <functional>
#include <memory>
#include <string>

class TRemoteBoard;

struct TRemoteServerSetup {
  std::string Address = "127.0.0.1";
  int Port = 10000;
  int Devices = 0;  // served as lenzo2/ctrl/1 .. lenzo2/ctrl/<Devices>
  TRemoteBoard* Board = nullptr;
};

class TLnz2RemoteServer {
 public:
  virtual ~TLnz2RemoteServer() = default;
  // Starts serving; returns an empty text when it serves, else why it does not.
  virtual std::string Start(const TRemoteServerSetup& Setup) = 0;
  // Stops serving and waits until its threads have ended; nothing listens afterwards.
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
  // False once the server has run (or failed to start) in this process: it cannot start again
  // until the program is started again.
  virtual bool CanStart() const = 0;
};

using TRemoteServerFactory = std::function<std::unique_ptr<TLnz2RemoteServer>()>;
// The installed factory (empty: this build serves nothing).
TRemoteServerFactory& RemoteServerFactory();

// Device name of the served controller with index Device (0 for the first).
std::string RemoteDeviceName(int Device);
