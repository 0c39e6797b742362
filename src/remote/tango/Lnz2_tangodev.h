#pragma once
// The Tango device class: one device per served controller (lenzo2/ctrl/<n>). Every read copies
// the controller's last published snapshot; every write and command goes to the user-interface
// thread through the board and waits for its result. Nothing here reaches a window or an engine.

#include <tango.h>

#include <chrono>
#include <string>

#include "remote/Lnz2_remoteboard.h"

class TLnz2TangoDevice : public Tango::Device_5Impl {
 public:
  TLnz2TangoDevice(Tango::DeviceClass* Class, const std::string& Name, int Index, TRemoteBoard* Board);

  void init_device() override;
  // Called once per read request, before the attributes are read: one snapshot serves them all.
  void read_attr_hardware(std::vector<long>& Attributes) override;
  // Reads asked from the polling cache first (the clients' default) go straight to the device
  // while nothing of it is polled.
  Tango::AttributeValueList_5* read_attributes_5(const Tango::DevVarStringArray& Names, Tango::DevSource Source,
                                                 const Tango::ClntIdent& Client) override;
  Tango::DevState dev_state() override;
  Tango::ConstDevString dev_status() override;

  // A write or command on the user-interface thread; throws the refusal as a Tango exception.
  void Carry(TRemoteAction Action, int Supply, double Value, const char* Origin);
  // Pushes change events for what moved since the last push (called by the event thread).
  void PushChanges(const TRemoteSnapshot& Now);

  const TRemoteSnapshot& Snapshot() const { return snap_; }
  // Value buffers the attributes hand to Tango; they live until the reply is sent.
  Tango::DevDouble Doubles[6] = {};
  Tango::DevBoolean Bools[5] = {};
  std::string Texts[2];
  Tango::DevString TextPtr[2] = {};

  // How long a write waits for the user-interface thread to take it.
  static constexpr std::chrono::milliseconds kTakeLimit{2500};

 private:
  void TakeSnapshot();
  int index_;
  TRemoteBoard* board_;
  TRemoteSnapshot snap_;
  uint64_t snapVersion_ = 0;
  std::string status_;
  // What the last change events carried.
  bool pushedOnce_ = false;
  double pushedCurrent_[2] = {0, 0};
  double pushedDemand_[2] = {0, 0};
  Tango::DevState pushedState_ = Tango::UNKNOWN;
};

class TLnz2TangoClass : public Tango::DeviceClass {
 public:
  static constexpr const char* kClassName = "Lnz2Controller";
  TLnz2TangoClass(std::string& Name, TRemoteBoard* Board);

  void attribute_factory(std::vector<Tango::Attr*>& List) override;
  void command_factory() override;
  void device_factory(const Tango::DevVarStringArray* Names) override;

 private:
  TRemoteBoard* board_;
};

// Device index of a served name ("lenzo2/ctrl/3" -> 2); -1 when it names none.
int RemoteDeviceIndex(const std::string& Name);
