/*
 * Sets a terminal's speeds through the kernel's termios2 calls. A rate in the table uses its B
 * constant; any other rate uses BOTHER, with the exact number in c_ispeed and c_ospeed.
 */
#include "links/Scommbaud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

// <sys/ioctl.h> would bring in the libc termios definitions that clash with termbits.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace {
struct TStdRate {
  int Baud;
  speed_t Code;
};
constexpr TStdRate kStdRates[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200},
};
}  // namespace

bool ScommApplyBaud(int Fd, int Baud) {
  if (Baud <= 0) return false;
  struct termios2 t {};
  if (ioctl(Fd, TCGETS2, &t) != 0) return false;
  speed_t code = BOTHER;
  // With no match, code stays BOTHER.
  for (const auto& r : kStdRates)
    if (r.Baud == Baud) code = r.Code;
  // Clears both the output and the input speed fields (the input one shifted by IBSHIFT) before
  // the new code is set in each.
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= code | (code << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(Baud);
  t.c_ospeed = static_cast<speed_t>(Baud);
  return ioctl(Fd, TCSETS2, &t) == 0;
}
