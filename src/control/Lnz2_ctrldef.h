#pragma once
// The definition of one configured controller: a plain fixed-size record whose bytes are exactly
// the 1048-byte image of a setup file (little-endian, texts zero-terminated in their width).

#include <QString>

#include <cstddef>
#include <cstdint>
#include <type_traits>

enum TCtrlFamily : uint32_t { ctQX405e = 0, ctBruker = 1, ctHeinzinger = 2 };
constexpr uint32_t ctFamilyMask = 0xFFFFu;
constexpr uint32_t ctTrueCurrentFlag = 0x10000u;
constexpr int FamilyCount = 3;

enum TConnectType : int16_t { connSerial = 0, connEthernet = 1, connVirtual = 2 };
enum TRS232Mode : int16_t { rmWait = 0, rmBackground = 1 };
enum TPollingMode : int16_t { pmThread = 0, pmTimer = 1 };

struct TCtrlDef {
  char16_t FN[256];       // setup file last loaded or saved (UTF-16)
  char LongDescr[256];    // 8-bit texts: one Latin-1 byte per character
  char ShortDescr[32];
  char PSU1Name[32];
  char PSU2Name[32];
  uint32_t CtrlType;      // bits 0..15 family, bit 16 true-current flag
  int16_t RS232Mode;
  int16_t ConnectType;
  char COM1[16];
  char COM2[16];
  int32_t BaudRate[2];
  char IP[32];
  int32_t IPPort;
  uint8_t pad0[4];
  double SlewRate;
  double iMin;
  double iMax;
  uint32_t dwMin;
  uint32_t dwMax;
  int32_t ReadDelay;
  bool ConnectOnStartup;
  uint8_t pad1[3];
  int32_t PollDelay[2];
  double MeV;
  double ionA;
  double ionQ;
  double VoltLimit;
  bool ZeroBeforeDisconnect;
  uint8_t pad2[3];
  int32_t ControlStyle;
  bool AstigIsAmps;
  uint8_t pad3[1];
  int16_t PollingMode;
  uint8_t pad4[4];
};

static_assert(std::is_trivially_copyable_v<TCtrlDef>);
static_assert(std::is_standard_layout_v<TCtrlDef>);
static_assert(sizeof(bool) == 1 && sizeof(double) == 8);
static_assert(sizeof(TCtrlDef) == 1048);
static_assert(offsetof(TCtrlDef, FN) == 0);
static_assert(offsetof(TCtrlDef, LongDescr) == 512);
static_assert(offsetof(TCtrlDef, ShortDescr) == 768);
static_assert(offsetof(TCtrlDef, PSU1Name) == 800);
static_assert(offsetof(TCtrlDef, PSU2Name) == 832);
static_assert(offsetof(TCtrlDef, CtrlType) == 864);
static_assert(offsetof(TCtrlDef, RS232Mode) == 868);
static_assert(offsetof(TCtrlDef, ConnectType) == 870);
static_assert(offsetof(TCtrlDef, COM1) == 872);
static_assert(offsetof(TCtrlDef, COM2) == 888);
static_assert(offsetof(TCtrlDef, BaudRate) == 904);
static_assert(offsetof(TCtrlDef, IP) == 912);
static_assert(offsetof(TCtrlDef, IPPort) == 944);
static_assert(offsetof(TCtrlDef, SlewRate) == 952);
static_assert(offsetof(TCtrlDef, iMin) == 960);
static_assert(offsetof(TCtrlDef, iMax) == 968);
static_assert(offsetof(TCtrlDef, dwMin) == 976);
static_assert(offsetof(TCtrlDef, dwMax) == 980);
static_assert(offsetof(TCtrlDef, ReadDelay) == 984);
static_assert(offsetof(TCtrlDef, ConnectOnStartup) == 988);
static_assert(offsetof(TCtrlDef, PollDelay) == 992);
static_assert(offsetof(TCtrlDef, MeV) == 1000);
static_assert(offsetof(TCtrlDef, ionA) == 1008);
static_assert(offsetof(TCtrlDef, ionQ) == 1016);
static_assert(offsetof(TCtrlDef, VoltLimit) == 1024);
static_assert(offsetof(TCtrlDef, ZeroBeforeDisconnect) == 1032);
static_assert(offsetof(TCtrlDef, ControlStyle) == 1036);
static_assert(offsetof(TCtrlDef, AstigIsAmps) == 1040);
static_assert(offsetof(TCtrlDef, PollingMode) == 1042);

// Display names of the families, indexed by family number.
extern const char* const FamilyName[FamilyCount];

// The family part of CtrlType (bits 16..31 masked off).
inline uint32_t FamilyOf(const TCtrlDef& d) { return d.CtrlType & ctFamilyMask; }
inline bool IsKnownFamily(uint32_t family) { return family < FamilyCount; }
// FamilyName for a known family, else an empty text.
QString FamilyDisplayName(uint32_t family);

// The first 32 characters of LongDescr: names the controller in log lines and file names.
QString DisplayName(const TCtrlDef& d);

// A zeroed record with the values of a new controller.
TCtrlDef NewControllerDefaults();

// 8-bit text fields: read widens each byte (Latin-1); write keeps the low 8 bits of each
// character and cuts the text to room - 1 so the terminator always fits.
template <size_t N> QString ReadText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return QString::fromLatin1(field, static_cast<qsizetype>(n));
}
void WriteText(char* field, size_t room, const QString& text);
template <size_t N> void WriteText(char (&field)[N], const QString& text) { WriteText(field, N, text); }

QString ReadFN(const TCtrlDef& d);
void WriteFN(TCtrlDef& d, const QString& path);
