// Setup files of any length and content: a file that reads as a definition is used as one
// (name, register arithmetic), saved and read again to the same record.
#include "control/Lnz2_psuctrl.h"
#include "fuzz_util.h"
#include "setup/Lnz2_setupfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString file = FuzzWriteFile("fuzz.ps2", Data, Size);
  TCtrlDef def = NewControllerDefaults();
  const bool read = ReadSetupFile(file, def);
  FUZZ_CHECK(read == (Size >= static_cast<size_t>(SetupFileSize)), "a file reads when it holds a whole record");
  if (!read) return 0;

  TLnz2PsuCtrl engine(nullptr, &def);
  (void)engine.DisplayName();
  for (double amps : {def.iMin, def.iMax, (def.iMin + def.iMax) / 2, -1e300, 1e300})
    (void)engine.RegisterToAmps(static_cast<uint32_t>(engine.AmpsToRegister(amps)));

  const QString copy = FuzzScratchFolder() + "/copy.ps2";
  FUZZ_CHECK(WriteSetupFile(copy, def) == TSetupWriteResult::Written, "the scratch folder is writable");
  TCtrlDef again{};
  FUZZ_CHECK(ReadSetupFile(copy, again), "a written setup file reads");
  FUZZ_CHECK(SetupFileImage(again) == SetupFileImage(def), "a setup file reads back as written");
  return 0;
}
