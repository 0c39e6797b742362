#pragma once
// One simulated supply of the soak run and the way the program reaches it: the simulator on
// pseudo-terminals under names that survive its restarts, on a TCP port that stays the same, or
// behind ser2net on a fixed port. The supply can close its link, go away and come back.
// Used from one thread at a time (the fault schedule's, once the run has started).

#include <QString>

#include <memory>
#include <string>

#include "common/e2e_sim.h"
#include "control/Lnz2_ctrldef.h"
#include "soak/soak_schedule.h"

struct TSoakSetup {
  uint32_t Family = ctQX405e;
  TSoakPath Path = TSoakPath::Serial;
  int RS232Mode = rmBackground;
  int PollingMode = pmTimer;
};

const char* SoakFamilyName(uint32_t Family);
const char* PathName(const TSoakSetup& Setup);

class TSoakDevice {
 public:
  // Index: the controller's number (names its pseudo-terminals); Folder: for ser2net's file.
  TSoakDevice(const TSoakSetup& Setup, int Index, const QString& Folder);
  ~TSoakDevice();

  // Starts the simulator (and ser2net in front of it); false when one did not start.
  bool Start();
  // A run-time control line to the simulator.
  bool Control(const std::string& Line);
  // Takes the link away as Fault says (Drop or Gone).
  void TakeAway(TSoakFault Fault);
  // Brings back what TakeAway stopped; false when it did not start (try again later).
  bool BringBack();
  void Stop();

  // The definition of a controller on this supply, named Name.
  TCtrlDef Definition(const QString& Name) const;
  const TSoakSetup& Setup() const { return setup_; }
  // The port names the program opens (none on TCP).
  QStringList PortNames() const;
  // What went wrong at the last start, for the console.
  std::string StartError() const { return error_; }
  // What the simulator logged (its commands with SOAK_SIM_LOG=1) and ser2net's messages.
  std::string Log() const { return sim_.Log() + (ser2net_ ? ser2net_->Child().Stderr() : std::string()); }

 private:
  bool StartSim();
  bool StartSer2net();
  QStringList SimArgs() const;

  TSoakSetup setup_;
  QString link_[2];  // names of the pseudo-terminals
  QString folder_;
  int tcpPort_ = 0;
  int ser2netPort_ = 0;
  TE2eSim sim_;
  std::unique_ptr<TE2eSer2net> ser2net_;
  bool simDown_ = false, ser2netDown_ = false;
  std::string error_;
};
