#include "soak/soak_device.h"

#include <QFile>

#include <unistd.h>

const char* SoakFamilyName(uint32_t Family) {
  switch (Family) {
    case ctBruker: return "Bruker";
    case ctHeinzinger: return "Heinzinger";
    default: return "QX-405e";
  }
}

const char* PathName(const TSoakSetup& Setup) {
  switch (Setup.Path) {
    case TSoakPath::Tcp: return "TCP";
    case TSoakPath::Ser2net: return "ser2net";
    case TSoakPath::Serial: break;
  }
  if (Setup.PollingMode == pmThread) return "serial, thread polling";
  return Setup.RS232Mode == rmWait ? "serial wait" : "serial background";
}

TSoakDevice::TSoakDevice(const TSoakSetup& Setup, int Index, const QString& Folder) : setup_(Setup), folder_(Folder) {
  // The port field holds 15 characters: /tmp/sk + 5 digits of the process + 2 of the index + b.
  const QString base = QStringLiteral("/tmp/sk%1%2").arg(::getpid() % 100000, 5, 10, QChar('0')).arg(Index, 2, 10, QChar('0'));
  link_[0] = base;
  link_[1] = base + QStringLiteral("b");
}

TSoakDevice::~TSoakDevice() { Stop(); }

QStringList TSoakDevice::SimArgs() const {
  // The commands are logged only when asked for (SOAK_SIM_LOG=1): a night's log is large.
  // Logged on the monotonic clock, so that its times line up with the run's.
  QStringList args{"--family"};
  args.prepend(qEnvironmentVariableIsEmpty("SOAK_SIM_LOG") ? "--quiet" : "--monotonic");
  args << (setup_.Family == ctBruker ? "bruker" : setup_.Family == ctHeinzinger ? "heinzinger" : "qx405e");
  // The pair's control switches are on the supplies: they stay at "remote".
  if (setup_.Family == ctHeinzinger) args << "--remote";
  if (setup_.Path == TSoakPath::Tcp) {
    args << "--tcp" << QString::number(tcpPort_);
  } else {
    args << "--pty" << "--link" << link_[0];
    if (setup_.Family == ctHeinzinger) args << "--link2" << link_[1];
  }
  return args;
}

QStringList TSoakDevice::PortNames() const {
  if (setup_.Path != TSoakPath::Serial) return {};
  return setup_.Family == ctHeinzinger ? QStringList{link_[0], link_[1]} : QStringList{link_[0]};
}

bool TSoakDevice::StartSim() {
  if (setup_.Path != TSoakPath::Tcp)
    for (const QString& l : link_) ::unlink(l.toLocal8Bit().constData());  // left by a simulator that was killed
  // The simulator logs every exchange; the run only needs its last lines when something fails.
  sim_.Child().KeepOutputTail(64 * 1024);
  if (!sim_.Start(SimArgs())) {
    error_ = "psu-sim did not start: " + sim_.Log();
    return false;
  }
  if (setup_.Path == TSoakPath::Tcp) tcpPort_ = sim_.Port();
  simDown_ = false;
  return true;
}

bool TSoakDevice::StartSer2net() {
  if (!ser2net_) ser2net_ = std::make_unique<TE2eSer2net>();
  if (!ser2net_->Start(link_[0], folder_, ser2netPort_)) {
    error_ = "ser2net did not start: " + ser2net_->Child().Stderr();
    return false;
  }
  ser2netPort_ = ser2net_->Port;
  ser2netDown_ = false;
  return true;
}

bool TSoakDevice::Start() {
  if (!StartSim()) return false;
  return setup_.Path != TSoakPath::Ser2net || StartSer2net();
}

bool TSoakDevice::Control(const std::string& Line) { return sim_.Control(Line); }

void TSoakDevice::TakeAway(TSoakFault Fault) {
  if (Fault == TSoakFault::Gone) {
    if (setup_.Path == TSoakPath::Ser2net) {
      ser2net_->Stop();
      ser2netDown_ = true;
    } else {
      sim_.Stop();
      simDown_ = true;
    }
    return;
  }
  sim_.Control("drop");
  // On pseudo-terminals the simulator ends: its ports are gone until it starts again.
  if (setup_.Path != TSoakPath::Tcp) {
    sim_.Child().WaitForExit(3000);
    simDown_ = true;
  }
}

bool TSoakDevice::BringBack() {
  if (simDown_ && !StartSim()) return false;
  if (ser2netDown_ && !StartSer2net()) return false;
  return true;
}

void TSoakDevice::Stop() {
  if (ser2net_) ser2net_->Stop();
  sim_.Stop();
}

TCtrlDef TSoakDevice::Definition(const QString& Name) const {
  TCtrlDef d = NewControllerDefaults();
  WriteText(d.LongDescr, Name);
  d.CtrlType = setup_.Family == ctHeinzinger ? (ctHeinzinger | ctTrueCurrentFlag) : setup_.Family;
  d.PollingMode = setup_.PollingMode;
  d.ConnectOnStartup = true;
  d.BaudRate[0] = d.BaudRate[1] = 115200;
  if (setup_.Family == ctHeinzinger) d.VoltLimit = 7.5;
  if (setup_.Path == TSoakPath::Serial) {
    d.ConnectType = connSerial;
    d.RS232Mode = setup_.RS232Mode;
    WriteText(d.COM1, link_[0]);
    if (setup_.Family == ctHeinzinger) WriteText(d.COM2, link_[1]);
  } else {
    d.ConnectType = connEthernet;
    WriteText(d.IP, "127.0.0.1");
    d.IPPort = setup_.Path == TSoakPath::Tcp ? tcpPort_ : ser2netPort_;
  }
  return d;
}
