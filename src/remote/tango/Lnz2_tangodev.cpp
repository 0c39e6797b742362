/*
 * Implements the Tango class that serves each controller: TLnz2TangoClass builds the attributes
 * and commands, and makes one TLnz2TangoDevice for each accepted name. An attribute read first
 * calls read_attr_hardware, which replaces snap_ only when the board holds a newer publication;
 * the reader lambdas then copy fields into the device's value buffers. Writes and commands go
 * through Carry, which submits a request to the board and turns a refusal into a Tango exception.
 * The event thread calls PushChanges with the newest snapshot, which sends change events for
 * currents and demands that moved by at least one step, and for the state.
 */
#include "remote/tango/Lnz2_tangodev.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

// Maps the five board states one to one; the final return only covers a value outside the
// enumerators.
Tango::DevState TangoState(TRemoteState S) {
  switch (S) {
    case TRemoteState::On: return Tango::ON;
    case TRemoteState::Moving: return Tango::MOVING;
    case TRemoteState::Off: return Tango::OFF;
    case TRemoteState::Fault: return Tango::FAULT;
    case TRemoteState::Alarm: return Tango::ALARM;
  }
  return Tango::UNKNOWN;
}

using TReader = std::function<void(TLnz2TangoDevice&, Tango::Attribute&)>;

// One attribute read from the device's snapshot.
class TSnapAttr : public Tango::Attr {
 public:
  TSnapAttr(const char* Name, long Type, TReader Reader, Tango::AttrWriteType Write = Tango::READ)
      : Attr(Name, Type, Write), reader_(std::move(Reader)) {}
  // Every attribute is made by TLnz2TangoClass, whose device_factory makes only TLnz2TangoDevice
  // objects, so the static_cast holds.
  void read(Tango::DeviceImpl* Dev, Tango::Attribute& Att) override {
    reader_(*static_cast<TLnz2TangoDevice*>(Dev), Att);
  }

 private:
  TReader reader_;
};

// Demand1 / Demand2: reads the demand sent, writes go to the operator's window.
class TDemandAttr : public TSnapAttr {
 public:
  TDemandAttr(const char* Name, int Supply)
      : TSnapAttr(Name, Tango::DEV_DOUBLE,
                  [Supply](TLnz2TangoDevice& d, Tango::Attribute& a) {
                    // Demand1 and Demand2 use Doubles[2] and Doubles[3], after the currents' slots
                    // 0 and 1; Strength and Astigmatism take 4 and 5, which fills all six.
                    d.Doubles[2 + Supply] = d.Snapshot().Demand[Supply];
                    a.set_value(&d.Doubles[2 + Supply]);
                  },
                  Tango::READ_WRITE),
        supply_(Supply) {}
  // The written value is passed on as it comes; the user-interface thread's answer decides, and a
  // refusal reaches the client as the exception Carry throws.
  void write(Tango::DeviceImpl* Dev, Tango::WAttribute& Att) override {
    Tango::DevDouble v = 0;
    Att.get_write_value(v);
    static_cast<TLnz2TangoDevice*>(Dev)->Carry(TRemoteAction::SetDemand, supply_, v, "Lnz2Controller::write_Demand");
  }

 private:
  int supply_;
};

class TActionCmd : public Tango::Command {
 public:
  TActionCmd(const char* Name, TRemoteAction Action, const char* Description)
      : Command(Name, Tango::DEV_VOID, Tango::DEV_VOID, Description, "none"), action_(Action) {}
  // Zero, Connect and Disconnect carry no data, so Supply and Value are sent as 0.
  CORBA::Any* execute(Tango::DeviceImpl* Dev, const CORBA::Any&) override {
    static_cast<TLnz2TangoDevice*>(Dev)->Carry(action_, 0, 0, "Lnz2Controller::command");
    return new CORBA::Any();
  }

 private:
  TRemoteAction action_;
};

// The abs_change of 0.001 equals kRemoteDemandStep, the threshold PushChanges uses; Strength
// passes false because no change event is ever pushed for it.
void SetAmpsProperties(Tango::Attr* A, const char* Description, bool WithChange) {
  Tango::UserDefaultAttrProp p;
  p.set_unit("A");
  p.set_standard_unit("1");
  p.set_display_unit("A");
  p.set_format("%8.3f");
  p.set_description(Description);
  if (WithChange) p.set_abs_change("0.001");
  A->set_default_properties(p);
}

}  // namespace

int RemoteDeviceIndex(const std::string& Name) {
  const std::string prefix = "lenzo2/ctrl/";
  // The name must be longer than the prefix, so "lenzo2/ctrl/" alone gives -1.
  if (Name.size() <= prefix.size() || Name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string n = Name.substr(prefix.size());
  // Digits only and at most four of them, so atoi cannot overflow; "0" or "0000" gives 0 and ends
  // as -1, and "3" gives 2.
  if (n.find_first_not_of("0123456789") != std::string::npos || n.size() > 4) return -1;
  const int v = std::atoi(n.c_str());
  return v >= 1 ? v - 1 : -1;
}

TLnz2TangoDevice::TLnz2TangoDevice(Tango::DeviceClass* Class, const std::string& Name, int Index, TRemoteBoard* Board)
    : Device_5Impl(Class, Name.c_str()), index_(Index), board_(Board) {
  init_device();
}

void TLnz2TangoDevice::init_device() {
  // Pushed by the event thread whenever the published state moves (read-backs by 0.001 A).
  for (const char* a : {"Current1", "Current2", "Demand1", "Demand2", "State"}) set_change_event(a, true, false);
  // status_ is still empty here, so TakeSnapshot sets state and status even when nothing newer was
  // published.
  TakeSnapshot();
}

void TLnz2TangoDevice::TakeSnapshot() {
  // Returns early only when nothing newer was published and a status has already been made;
  // otherwise state and status are rebuilt from snap_.
  if (!board_->ReadIfNewer(index_, snapVersion_, snap_) && !status_.empty()) return;
  set_state(TangoState(StateOf(snap_)));
  status_ = StatusOf(snap_);
  set_status(status_);
}

void TLnz2TangoDevice::read_attr_hardware(std::vector<long>&) { TakeSnapshot(); }

Tango::AttributeValueList_5* TLnz2TangoDevice::read_attributes_5(const Tango::DevVarStringArray& Names,
                                                                 Tango::DevSource Source,
                                                                 const Tango::ClntIdent& Client) {
  // The library answers a cache read of an attribute nobody polls by building a "not polled"
  // error for it (a formatted text and an error list each) and only then reading the device:
  // with nothing polled, the device read gives the same answer without that detour.
  if (Source == Tango::CACHE_DEV) {
    bool polled;
    {
      // The poll monitor is held only for this check, in its own block, so the read below runs
      // without it.
      Tango::AutoTangoMonitor sync(&get_poll_monitor());
      polled = !get_poll_obj_list().empty();
    }
    // Example: a client's default CACHE_DEV read with nothing polled becomes a DEV read; once
    // anything is polled, the source stays as asked.
    if (!polled) Source = Tango::DEV;
  }
  return Device_5Impl::read_attributes_5(Names, Source, Client);
}

Tango::DevState TLnz2TangoDevice::dev_state() {
  // Refreshes first, so state and status follow the latest publication and not the one from the
  // last attribute read.
  TakeSnapshot();
  return get_state();
}

Tango::ConstDevString TLnz2TangoDevice::dev_status() {
  TakeSnapshot();
  // The pointer stays valid until the next TakeSnapshot rebuilds status_.
  return status_.c_str();
}

void TLnz2TangoDevice::Carry(TRemoteAction Action, int Supply, double Value, const char* Origin) {
  TRemoteRequest r;
  r.Device = index_;
  r.Action = Action;
  r.Supply = Supply;
  r.Value = Value;
  // Blocks this server thread for up to kTakeLimit, 2.5 s, until the user-interface thread takes
  // the request.
  const TRemoteResult result = board_->Submit(r, kTakeLimit);
  // The board's Reason becomes the Tango error's reason and Text its description, so a client
  // sees, for example, NotConnected.
  if (!result.Accepted) Tango::Except::throw_exception(result.Reason, result.Text, Origin);
}

void TLnz2TangoDevice::PushChanges(const TRemoteSnapshot& Now) {
  const Tango::DevState state = TangoState(StateOf(Now));
  const char* currents[2] = {"Current1", "Current2"};
  const char* demands[2] = {"Demand1", "Demand2"};
  for (int i = 0; i < 2; ++i) {
    // The 1e-9 margin keeps an exact 0.001 A step, such as 1.234 to 1.235, from being missed by
    // double rounding. A move of 0.0004 sends nothing, and because pushedCurrent_ keeps the last
    // value sent, small moves add up until their sum reaches the step.
    if (!pushedOnce_ || std::fabs(Now.Current[i] - pushedCurrent_[i]) >= kRemoteDemandStep - 1e-9) {
      pushedCurrent_[i] = Now.Current[i];
      Tango::DevDouble v = Now.Current[i];
      push_change_event(currents[i], &v);
    }
    if (!pushedOnce_ || std::fabs(Now.Demand[i] - pushedDemand_[i]) >= kRemoteDemandStep - 1e-9) {
      pushedDemand_[i] = Now.Demand[i];
      Tango::DevDouble v = Now.Demand[i];
      push_change_event(demands[i], &v);
    }
  }
  // On the first call every value is pushed once, whatever its size, so subscribers start from a
  // full set.
  if (!pushedOnce_ || state != pushedState_) {
    pushedState_ = state;
    TakeSnapshot();  // the state pushed is the one a read gives
    push_change_event("State");
  }
  pushedOnce_ = true;
}

TLnz2TangoClass::TLnz2TangoClass(std::string& Name, TRemoteBoard* Board) : DeviceClass(Name), board_(Board) {}

void TLnz2TangoClass::attribute_factory(std::vector<Tango::Attr*>& L) {
  // Each helper binds a buffer slot and a field getter; slots must differ within a buffer, or two
  // attributes read in one request would share storage.
  auto dbl = [](int slot, std::function<double(const TRemoteSnapshot&)> f) {
    // The reader writes into the device Tango passes, so one attribute object serves every device
    // of the class.
    return [slot, f](TLnz2TangoDevice& d, Tango::Attribute& a) {
      d.Doubles[slot] = f(d.Snapshot());
      a.set_value(&d.Doubles[slot]);
    };
  };
  auto flag = [](int slot, std::function<bool(const TRemoteSnapshot&)> f) {
    return [slot, f](TLnz2TangoDevice& d, Tango::Attribute& a) {
      d.Bools[slot] = f(d.Snapshot());
      a.set_value(&d.Bools[slot]);
    };
  };
  auto text = [](int slot, std::function<std::string(const TRemoteSnapshot&)> f) {
    return [slot, f](TLnz2TangoDevice& d, Tango::Attribute& a) {
      d.Texts[slot] = f(d.Snapshot());
      // Tango takes a DevString pointer; TextPtr points into Texts[slot], which holds the
      // characters until the next read of that attribute.
      d.TextPtr[slot] = const_cast<char*>(d.Texts[slot].c_str());
      a.set_value(&d.TextPtr[slot]);
    };
  };
  for (int i = 0; i < 2; ++i) {
    // Currents use Doubles slots 0 and 1 and get change properties, matching the events set up in
    // init_device.
    auto* c = new TSnapAttr(i == 0 ? "Current1" : "Current2", Tango::DEV_DOUBLE,
                            dbl(i, [i](const TRemoteSnapshot& s) { return s.Current[i]; }));
    SetAmpsProperties(c, i == 0 ? "Read-back current of PSU1" : "Read-back current of PSU2", true);
    L.push_back(c);
  }
  for (int i = 0; i < 2; ++i) {
    auto* d = new TDemandAttr(i == 0 ? "Demand1" : "Demand2", i);
    SetAmpsProperties(d, i == 0 ? "Set current of PSU1 (written only with the operator's consent)"
                                : "Set current of PSU2 (written only with the operator's consent)", true);
    L.push_back(d);
  }
  for (int i = 0; i < 2; ++i) {
    // Outputs take Bools slots 0 and 1 and Local flags slots 2 and 3; Connected below takes slot
    // 4, which fills all five.
    L.push_back(new TSnapAttr(i == 0 ? "Output1" : "Output2", Tango::DEV_BOOLEAN,
                              flag(i, [i](const TRemoteSnapshot& s) { return s.Output[i]; })));
    L.push_back(new TSnapAttr(i == 0 ? "Local1" : "Local2", Tango::DEV_BOOLEAN,
                              flag(2 + i, [i](const TRemoteSnapshot& s) { return s.Local[i]; })));
  }
  L.push_back(new TSnapAttr("Connected", Tango::DEV_BOOLEAN, flag(4, [](const TRemoteSnapshot& s) { return s.Connected; })));
  L.push_back(new TSnapAttr("Family", Tango::DEV_STRING, text(0, [](const TRemoteSnapshot& s) { return s.Family; })));
  L.push_back(new TSnapAttr("Description", Tango::DEV_STRING, text(1, [](const TRemoteSnapshot& s) { return s.Name; })));
  auto* strength = new TSnapAttr("Strength", Tango::DEV_DOUBLE, dbl(4, [](const TRemoteSnapshot& s) { return s.Strength; }));
  SetAmpsProperties(strength, "Lens strength: the mean of the two currents", false);
  L.push_back(strength);
  auto* astig = new TSnapAttr("Astigmatism", Tango::DEV_DOUBLE, dbl(5, [](const TRemoteSnapshot& s) { return s.Astigmatism; }));
  // The unit depends on AstigIsAmps, so only format and description are set, with no unit and no
  // change threshold.
  Tango::UserDefaultAttrProp p;
  p.set_format("%8.3f");
  p.set_description("Astigmatism as the controller window shows it: in A (PSU1 - PSU2) or in % of the strength");
  astig->set_default_properties(p);
  L.push_back(astig);
}

void TLnz2TangoClass::command_factory() {
  command_list.push_back(new TActionCmd("Zero", TRemoteAction::Zero, "Sets both currents to zero, as the Zero button"));
  command_list.push_back(new TActionCmd("Connect", TRemoteAction::Connect, "Connects the controller"));
  command_list.push_back(new TActionCmd("Disconnect", TRemoteAction::Disconnect, "Disconnects the controller"));
}

// Names come from the server's device list; a name RemoteDeviceIndex rejects is skipped, and no
// device is made for it.
void TLnz2TangoClass::device_factory(const Tango::DevVarStringArray* Names) {
  for (CORBA::ULong i = 0; i < Names->length(); ++i) {
    const std::string name = (*Names)[i].in();
    const int index = RemoteDeviceIndex(name);
    if (index < 0) continue;
    // The board index comes from the name itself, so lenzo2/ctrl/2 reads board slot 1 whatever its
    // place in the list.
    auto* dev = new TLnz2TangoDevice(this, name, index, board_);
    device_list.push_back(dev);
    export_device(dev, name.c_str());  // no database: exported under its own name
  }
}
