// The configuration file on a file of any content: the key walk loads it into a target that
// applies every window placement to real windows (the frame's with its on-screen check), then
// saves it; the saved file must load again with the same controllers.
#include <QWidget>

#include <memory>
#include <vector>

#include "app/Lnz2_configfile.h"
#include "fuzz_util.h"
#include "support/Vqs_datastorexml.h"

namespace {

class TFuzzTarget : public TConfigTarget {
 public:
  TWindowPlacement MainPlacement() override { return PlacementOf(&main_); }
  void ApplyMainPlacement(const TWindowPlacement& P) override { ApplyFramePlacement(&main_, P); }
  bool& CreateLogFileFlag() override { return createLog_; }
  bool& KeepUpdatedFlag() override { return keepUpdated_; }
  bool LogWindowOpen() override { return logOpen_; }
  void StartLog() override { logOpen_ = true; }
  TWindowPlacement LogPlacement() override { return PlacementOf(&log_); }
  void ApplyLogPlacement(const TWindowPlacement& P) override { ApplyPlacement(&log_, P); }
  int ControllerCount() override { return static_cast<int>(defs.size()); }
  void ClearControllers() override { defs.clear(); }
  TCtrlDef ControllerDefinition(int i) override { return defs.at(i); }
  int AddController(const TCtrlDef& d) override {
    defs.push_back(d);
    return ControllerCount() - 1;
  }
  TBeam ControllerBeam(int i) override { return beams_[i % 3]; }
  void SetControllerBeam(int i, const TBeam& b) override { beams_[i % 3] = b; }
  // A few windows stand for all controllers: placing one is the same work for any of them.
  TWindowPlacement ControllerPlacement(int i) override { return PlacementOf(&windows_[i % 3]); }
  void ApplyControllerPlacement(int i, const TWindowPlacement& P) override { ApplyPlacement(&windows_[i % 3], P); }

  std::vector<TCtrlDef> defs;

 private:
  QWidget main_, log_, windows_[3];
  TBeam beams_[3];
  bool createLog_ = false, keepUpdated_ = false, logOpen_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString file = FuzzWriteFile(kConfigFileName, Data, Size);
  TFuzzTarget loaded;
  TransferConfiguration(true, file, loaded);
  TransferConfiguration(false, file, loaded);
  FUZZ_CHECK(!TDataStoreXml(file, kConfigRoot).FileWasUnreadable(), "the saved configuration reads back");
  TFuzzTarget again;
  TransferConfiguration(true, file, again);
  FUZZ_CHECK(again.defs.size() == loaded.defs.size(), "the same controllers read back");
  for (size_t i = 0; i < loaded.defs.size(); ++i) {
    FUZZ_CHECK(again.defs[i].CtrlType == loaded.defs[i].CtrlType && again.defs[i].dwMax == loaded.defs[i].dwMax &&
                   ReadText(again.defs[i].LongDescr) == ReadText(loaded.defs[i].LongDescr),
               "a controller reads back as saved");
  }
  return 0;
}
