#include "remote/tango/Lnz2_tangoserver.h"

#include "remote/Lnz2_remoteboard.h"
#include "remote/tango/Lnz2_tangodev.h"

#include <eventsupplier.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {
// One server per process (see the header); the class factory below needs the board.
std::atomic<bool> gUsed{false};
TRemoteBoard* gBoard = nullptr;

// The library names its server's heartbeat "tango://host:port/dserver/<name>#dbase=no.heartbeat",
// but its clients subscribe to the heartbeat without the "#dbase=no" marker: they hear nothing,
// drop their event subscriptions ten seconds after making them and crash when they reconnect.
// The name is reached through the explicit-instantiation access rule (the member is private) and
// set to what the clients listen for.
template <typename Tag, typename Tag::type Member>
struct TExpose {
  friend typename Tag::type Exposed(Tag) { return Member; }
};
struct THeartbeatName {
  using type = std::string Tango::ZmqEventSupplier::*;
  friend type Exposed(THeartbeatName);
};
template struct TExpose<THeartbeatName, &Tango::ZmqEventSupplier::heartbeat_event_name>;

void NameHeartbeatAsClientsExpect(Tango::Util* Tg) {
  Tango::ZmqEventSupplier* supplier = Tg->get_zmq_event_supplier();
  if (!supplier) return;
  std::string& name = supplier->*Exposed(THeartbeatName());
  const std::string marker = "#dbase=no";
  const size_t at = name.find(marker);
  if (at != std::string::npos) name.erase(at, marker.size());
}

// Remote clients come after the operator: this thread, and every thread the server library starts
// from it (they inherit it), runs at a lower priority than the user-interface thread, so a busy
// machine takes its time from the clients, not from the window.
void LowerThisThreadsPriority() {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 10);
}

std::string DescribeFailure() {
  try {
    throw;
  } catch (const Tango::DevFailed& e) {
    return e.errors.length() > 0 ? std::string(e.errors[0].desc.in()) : std::string("Tango error");
  } catch (const CORBA::SystemException& e) {
    return std::string("network layer error ") + e._name() + " (" + (e.NP_minorString() ? e.NP_minorString() : "") + ")";
  } catch (const CORBA::Exception& e) {
    return std::string("network layer error ") + e._name();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace

// The device server's classes: the one controller class.
void Tango::DServer::class_factory() {
  std::string name = TLnz2TangoClass::kClassName;
  add_class(new TLnz2TangoClass(name, gBoard));
}

TLnz2TangoServer::~TLnz2TangoServer() { Stop(); }

bool TLnz2TangoServer::CanStart() const { return !gUsed.load(); }

std::string TLnz2TangoServer::Start(const TRemoteServerSetup& Setup) {
  if (running_) return {};
  if (gUsed.exchange(true))
    return "remote access has already run in this program session; it starts again when the program is started again";
  if (!Setup.Board || Setup.Devices < 1) return "there is no controller to serve";
  setup_ = Setup;
  gBoard = Setup.Board;

  std::string devices;
  for (int i = 0; i < Setup.Devices; ++i) devices += (i ? "," : "") + RemoteDeviceName(i);
  const std::string host = Setup.Address.find(':') != std::string::npos ? "[" + Setup.Address + "]" : Setup.Address;
  const std::string endpoint = "giop:tcp:" + host + ":" + std::to_string(Setup.Port);

  auto ready = std::make_shared<std::promise<std::string>>();
  std::future<std::string> started = ready->get_future();
  server_ = std::thread([devices, endpoint, ready] {
    LowerThisThreadsPriority();
    // Tango and omniORB reach the calling thread through omniORB's thread registry.
    omni_thread::ensure_self self;
    // One thread per client connection, and no more: Tango's clients never send a second call on
    // a connection before the first is answered, and allowing more makes the network layer hand
    // the connection to its watcher thread around every call (work and wake-ups for nothing).
    std::vector<std::string> args = {"lenzo2", "lenzo2", "-nodb", "-dlist", devices, "-ORBendPoint", endpoint,
                                     "-ORBmaxServerThreadPerConnection", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    Tango::Util* tg = nullptr;
    try {
      // Set up here, not on the user-interface thread: the library blocks signals in the thread
      // that sets it up, and the program's own handling of SIGTERM must keep working.
      tg = Tango::Util::init(argc, argv.data());
      tg->server_init(false);
      NameHeartbeatAsClientsExpect(tg);
    } catch (...) {
      ready->set_value(DescribeFailure());
      return;
    }
    ready->set_value({});
    try {
      tg->server_run();
    } catch (...) {
    }
  });
  if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Never seen; the thread is left to the process's end rather than blocking the window.
    server_.detach();
    return "the server did not start within 20 s";
  }
  const std::string failure = started.get();
  if (!failure.empty()) {
    server_.join();
    return failure;
  }
  running_ = true;
  stopEvents_ = false;
  events_ = std::thread([this] { PushEvents(); });
  return {};
}

void TLnz2TangoServer::PushEvents() {
  LowerThisThreadsPriority();
  omni_thread::ensure_self self;
  Tango::Util* tg = Tango::Util::instance(false);
  std::vector<TLnz2TangoDevice*> devices;
  try {
    for (Tango::DeviceImpl* d : tg->get_device_list_by_class(TLnz2TangoClass::kClassName))
      devices.push_back(static_cast<TLnz2TangoDevice*>(d));
  } catch (...) {
    return;
  }
  std::vector<uint64_t> versions(devices.size(), 0);
  std::vector<TRemoteSnapshot> latest(devices.size());
  uint64_t seen = 0;
  while (!stopEvents_) {
    const uint64_t now = setup_.Board->WaitForChange(seen, std::chrono::milliseconds(500));
    if (stopEvents_) break;
    if (now == seen) continue;
    seen = now;
    for (size_t k = 0; k < devices.size(); ++k) {
      TLnz2TangoDevice* d = devices[k];
      const uint64_t before = versions[k];
      if (!setup_.Board->ReadIfNewer(RemoteDeviceIndex(d->get_name()), versions[k], latest[k])) continue;
      try {
        Tango::AutoTangoMonitor sync(d);
        d->PushChanges(latest[k]);
      } catch (...) {
        versions[k] = before;  // held by a long request: tried again with the next publication
      }
    }
  }
}

void TLnz2TangoServer::Stop() {
  if (!running_) return;
  stopEvents_ = true;
  setup_.Board->Interrupt();
  if (events_.joinable()) events_.join();
  try {
    Tango::Util::instance(false)->get_dserver_device()->kill();
  } catch (...) {
  }
  if (server_.joinable()) server_.join();
  running_ = false;
}

TLnz2RemoteServer* Lnz2CreateRemoteServer() { return new TLnz2TangoServer(); }
