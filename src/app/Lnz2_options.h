#pragma once
// The hardware options: which device families this installation drives and whether the
// virtual supply is offered. They live in their own INI file beside the configuration.

#include "control/Lnz2_ctrldef.h"

#include <QString>

#include <array>

inline constexpr const char* kOptionsFileName = "Lenzo2_v00.ini";
inline constexpr const char* kOptionsSection = "Options";

struct THardwareOptions {
  std::array<bool, FamilyCount> FamilyEnabled{};  // index = family number
  bool VirtualOption = false;

  int EnabledCount() const;
};

// Reads "PSU0".."PSU2" and "Virtual" from section "Options"; anything missing reads as false
// (a missing file gives no family and no virtual option).
THardwareOptions ReadHardwareOptions(const QString& OptionsFile);
// Writes PSU0, PSU1, PSU2, then "Virtual", each "1" or "0". Returns whether the file was written.
bool WriteHardwareOptions(const QString& OptionsFile, const THardwareOptions& Options);
