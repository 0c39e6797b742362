/*
 * Reads and writes the hardware options as integer keys "PSU0", "PSU1", … and "Virtual" in one INI
 * section. On reading, any nonzero value counts as on. Writing happens between BeginUpdate and
 * EndUpdate, and EndUpdate's result is the return value.
 */
#include "app/Lnz2_options.h"

#include "support/Vqs_inifile.h"

namespace {
// The key of a family index: for example, 2 gives "PSU2".
QString FamilyKey(size_t family) { return QStringLiteral("PSU") + QString::number(family); }
}  // namespace

int THardwareOptions::EnabledCount() const {
  int n = 0;
  for (bool on : FamilyEnabled) n += on ? 1 : 0;
  return n;
}

THardwareOptions ReadHardwareOptions(const QString& OptionsFile) {
  THardwareOptions o;
  if (OptionsFile.isEmpty()) return o;
  const TVqsIniFile ini(OptionsFile);
  // The array size bounds the loop, so every family from 0 to FamilyCount-1 gets its key.
  for (size_t i = 0; i < o.FamilyEnabled.size(); ++i)
    o.FamilyEnabled[i] = ini.ReadInteger(kOptionsSection, FamilyKey(i), 0) != 0;
  o.VirtualOption = ini.ReadInteger(kOptionsSection, "Virtual", 0) != 0;
  return o;
}

bool WriteHardwareOptions(const QString& OptionsFile, const THardwareOptions& Options) {
  if (OptionsFile.isEmpty()) return false;
  TVqsIniFile ini(OptionsFile);
  ini.BeginUpdate();
  for (size_t i = 0; i < Options.FamilyEnabled.size(); ++i)
    ini.WriteString(kOptionsSection, FamilyKey(i), Options.FamilyEnabled[i] ? "1" : "0");
  ini.WriteString(kOptionsSection, "Virtual", Options.VirtualOption ? "1" : "0");
  return ini.EndUpdate();
}
