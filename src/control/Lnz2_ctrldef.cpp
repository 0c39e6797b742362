/*
 * Reads and writes the fixed-width fields of a controller record and builds a new controller's
 * record. Eight-bit texts store one byte per character, zero-padded with room kept for a
 * terminator; the setup-file path is UTF-16. Family numbers are range-checked before they index
 * the name table.
 */
#include "control/Lnz2_ctrldef.h"

#include <cstring>

const char* const FamilyName[FamilyCount] = {
    "QX-40e/QX-405e dual high stabiilty quadrupole supply",
    "Bruker dual high stability quadrupole supply",
    "Heinzinger PTN series power supplies",
};

QString FamilyDisplayName(uint32_t family) {
  return IsKnownFamily(family) ? QString::fromLatin1(FamilyName[family]) : QString();
}

QString DisplayName(const TCtrlDef& d) { return ReadText(d.LongDescr).left(32); }

void WriteText(char* field, size_t room, const QString& text) {
  // Zeroing first leaves every byte after the text zero, terminator included.
  std::memset(field, 0, room);
  if (room == 0) return;
  // A 40-character text into a 32-byte field keeps 31 characters.
  const qsizetype n = std::min<qsizetype>(text.size(), static_cast<qsizetype>(room - 1));
  for (qsizetype i = 0; i < n; ++i) field[i] = static_cast<char>(text.at(i).unicode() & 0xFF);
}

QString ReadFN(const TCtrlDef& d) {
  size_t n = 0;
  while (n < 256 && d.FN[n]) ++n;
  return QString::fromUtf16(d.FN, static_cast<qsizetype>(n));
}

void WriteFN(TCtrlDef& d, const QString& path) {
  std::memset(d.FN, 0, sizeof d.FN);
  // At most 255 units are copied, so the last of the 256 stays zero.
  const qsizetype n = std::min<qsizetype>(path.size(), 255);
  for (qsizetype i = 0; i < n; ++i) d.FN[i] = path.at(i).unicode();
}

TCtrlDef NewControllerDefaults() {
  TCtrlDef d;
  // Clears the padding and every field not set below, so the whole 1048-byte image is defined.
  std::memset(&d, 0, sizeof d);
  WriteText(d.LongDescr, "New controller");
  WriteText(d.PSU1Name, ">> PSU1 <<");
  WriteText(d.PSU2Name, ">> PSU2 <<");
  d.CtrlType = ctQX405e;
  d.RS232Mode = rmWait;
  d.ConnectType = connSerial;
  WriteText(d.COM1, "COM1");
  WriteText(d.COM2, "COM2");
  d.BaudRate[0] = d.BaudRate[1] = 9600;
  WriteText(d.IP, "192.168.1.100");
  d.IPPort = 9100;
  d.SlewRate = 5.0;
  d.iMin = 0;
  d.iMax = 99.998;
  d.dwMin = 0;
  d.dwMax = 65535;
  d.ReadDelay = 100;
  d.ConnectOnStartup = false;
  d.PollDelay[0] = 500;
  d.PollDelay[1] = 5000;
  d.MeV = 3.0;
  d.ionA = 1.0;
  d.ionQ = 1.0;
  d.VoltLimit = 0;
  d.ZeroBeforeDisconnect = true;
  d.ControlStyle = 0;
  d.AstigIsAmps = false;
  d.PollingMode = pmThread;
  return d;
}
