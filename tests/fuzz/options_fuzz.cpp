// The hardware options file of any content: read as the program reads it, every section and key
// walked, the options written back and read again to what was written.
#include "app/Lnz2_options.h"
#include "fuzz_util.h"
#include "support/Vqs_inifile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const QString file = FuzzWriteFile(kOptionsFileName, Data + 1, Size - 1);
  const THardwareOptions read = ReadHardwareOptions(file);
  {
    const TVqsIniFile ini(file);
    for (const QString& s : ini.ReadSections())
      for (const QString& k : ini.ReadSection(s)) (void)ini.ReadInteger(s, k, 0);
  }
  // The first byte chooses what is written back (the family bits and the virtual option).
  THardwareOptions wanted;
  for (size_t i = 0; i < wanted.FamilyEnabled.size(); ++i) wanted.FamilyEnabled[i] = (Data[0] >> i) & 1;
  wanted.VirtualOption = (Data[0] >> 7) & 1;
  FUZZ_CHECK(WriteHardwareOptions(file, wanted), "the scratch file is writable");
  const THardwareOptions back = ReadHardwareOptions(file);
  FUZZ_CHECK(back.FamilyEnabled == wanted.FamilyEnabled && back.VirtualOption == wanted.VirtualOption,
             "written options read back");
  (void)read;
  return 0;
}
