// psu-sim: a stand-in for a current supply on a pseudo-terminal or a local TCP port, for the
// program's end-to-end tests, its benchmarks, and operators trying the program without
// hardware. See Usage() below.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <algorithm>
#include <vector>

#include "sim_device.h"

namespace {

// Simulates a current supply for tests. main parses options into device options and faults, opens
// one or two pseudo-terminals or a loopback TCP listener, and prints their paths or the port on
// standard output. A single poll loop then reads standard input as control lines, and passes bytes
// from peers to TSimulator::Feed, which strips telnet bytes, splits commands at CR or LF and hands
// each to the family's TSimDevice. Replies, shaped by the active TFaults, are queued in Outgoing
// with a due time, and the loop writes them when due, in order on each line. Drop and quit are
// flags the simulator raises and the loop acts on after writing.
const char* const kUsage =
    "Usage: psu-sim (--pty [--link PATH] [--link2 PATH] | --tcp PORT) [options]\n"
    "Simulates a current supply on a pseudo-terminal or on a TCP port of 127.0.0.1 (raw bytes,\n"
    "no telnet). The first line on standard output is the pseudo-terminal's path or the port\n"
    "number; a Heinzinger pair has two pseudo-terminals, printed on two lines (supply 1, then\n"
    "supply 2). Every command received is logged on standard error as\n"
    "  SECONDS rx COMMAND        (seconds since start, six decimals, taken when the\n"
    "                            command's first byte arrived)\n"
    "  SECONDS rx2 COMMAND       (the same, for a command on the second line of a pair)\n"
    "and every reply as it is written (tx, tx2; tx-failed when the line failed or took nothing\n"
    "for 2 s; tx-waited with the seconds spent waiting for room on the line, when that was\n"
    "0.1 s or more).\n"
    "\n"
    "Transport:\n"
    "  --pty              serve a new pseudo-terminal (two for --family heinzinger)\n"
    "  --link PATH        also create the symbolic link PATH to it (removed at exit; an\n"
    "                     existing file is never replaced)\n"
    "  --link2 PATH       the same for the second pseudo-terminal of a Heinzinger pair\n"
    "  --tcp PORT         listen on 127.0.0.1:PORT; 0 picks a free port (not for heinzinger)\n"
    "Device:\n"
    "  --family NAME      qx405e (default), bruker or heinzinger\n"
    "  --rate N           ramp rate: register units per second (qx405e; without it the rate\n"
    "                     the program sends with PWR is used, 3276 until then) or amperes per\n"
    "                     second (bruker: without it the rate sent with RTC=, 5 until then;\n"
    "                     heinzinger: 5 without it); decimals allowed\n"
    "  --remote           start both channels under computer control (default: local)\n"
    "  --register1 R, --register2 R   present register values at start (qx405e, default 0)\n"
    "  --off1, --off2     start with that output off\n"
    "Faults (also switchable at run time, see below):\n"
    "  --silent           answer nothing, ignore commands\n"
    "  --cut N            send only the first N bytes of each reply\n"
    "  --garbage          answer with noise of the reply's length (ending in CR LF)\n"
    "  --delay MS         answer MS milliseconds late\n"
    "  --drop-after N     drop the connection (TCP) or close the pseudo-terminal and exit\n"
    "                     after the Nth command\n"
    "  --quiet            do not log commands\n"
    "  --monotonic        log the system's monotonic clock (CLOCK_MONOTONIC seconds) instead\n"
    "                     of seconds since start, to line the log up with another program\n"
    "  --help             this text\n"
    "\n"
    "Run-time control: one command per line on standard input, or the same text after \"!\" as\n"
    "a line on the link itself (\"!silent\"). Commands: silent, cut N, garbage, delay MS, ok\n"
    "(all faults off), drop, off N, on N, local N, remote N (N = channel or supply 1 or 2),\n"
    "fault N (bruker: the status byte, 0..255), quit. The faults act on every family alike.\n"
    "More faults, switched at run time only:\n"
    "  split N          send each reply in two writes: N bytes, 200 ms later the rest\n"
    "  flood N          the next reply comes after N bytes without a line end\n"
    "  telnet           the next reply comes after telnet option negotiation (IAC DO\n"
    "                   TTYPE, WILL SGA, WILL ECHO, DO NAWS, SB TTYPE SEND); what the peer\n"
    "                   answers is logged as \"telnet ...\" entries (for TCP)\n"
    "  only N           the faults switched after it act on line N (1 or 2) of a\n"
    "                   Heinzinger pair alone; drop then closes that line alone\n"
    "  next PREFIX LINE run the control LINE when a command starting with PREFIX arrives,\n"
    "                   before it is handled (\"next G drop\": a set command in flight)\n"
    "\n"
    "A line feed or a carriage return ends a command; empty lines are ignored.\n"
    "\n"
    "QX-405e: \"PWR a,b,16000\" sets the ramp rates, \"C1L\" \"C2L\" \"C1R\" \"C2R\" local/remote\n"
    "control, \"G1,r\" \"G2,r\" target register (ramps only under remote control), \"S\" the\n"
    "status line. Others answer OK or ERR.\n"
    "Bruker: \"PRT=n\" selects channel n and is echoed; \"DCP/\" \"REM/\" \"STA/\" \"CHN/\" \"CUR/\"\n"
    "\"VLT/\" are answered with a tag line (\"CHN/+012.500\"); \"CUR=a\" (taken under remote\n"
    "control only), \"DCP=0|1\", \"REM=0|1\", \"RTC=a\" (A/s) are answered with the new value.\n"
    "Heinzinger (each supply on its own line): \"CURR?\" answers the set current,\n"
    "\"MEAS:CURR?\" the measured one, with one number; \"OUTP ON|OFF\", \"VOLT v\", \"CURR a\"\n"
    "(taken under remote control only) get no answer.\n";

// Set only by the SIGINT/SIGTERM handler; the main loop tests it on every pass.
volatile sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

// The device runs on seconds since start; the log may be moved onto the monotonic clock.
const auto g_start = std::chrono::steady_clock::now();
// Added to every logged time; zero keeps seconds since start, and UseMonotonicLogClock sets it so
// that logged times read as CLOCK_MONOTONIC seconds.
double g_logOffset = 0;

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count(); }

void UseMonotonicLogClock() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  const double monoNow = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  g_logOffset = monoNow - Seconds();
}

// Keeps a command or reply on one log line: bytes 0x20..0x7E pass unchanged and every other byte
// becomes \xHH, so OK followed by CR LF logs as OK\x0D\x0A.
std::string Printable(const std::string& S) {
  std::string out;
  for (unsigned char c : S) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

// Writes one standard error line "TIME KIND TEXT", with TIME moved onto the log clock, and flushes
// so that a reader of the pipe sees each entry at once.
void LogAt(double At, const char* Kind, const std::string& Text) {
  std::fprintf(stderr, "%.6f %s %s\n", At + g_logOffset, Kind, Printable(Text).c_str());
  std::fflush(stderr);
}

void Log(const char* Kind, const std::string& Text) { LogAt(Seconds(), Kind, Text); }

// Fault settings shared by every line. ControlLine changes them at run time, and "ok" resets every
// field, including Link and an armed next line. A negative Cut, DropAfter or SplitAt means off.
struct TFaults {
  bool Silent = false;
  long Cut = -1;
  bool Garbage = false;
  long DelayMs = 0;
  long DropAfter = -1;
  long SplitAt = -1;    // reply in two writes after this many bytes
  long Flood = 0;       // bytes without a line end before the next reply
  bool Telnet = false;  // negotiation before the next reply
  int Link = -1;        // the line the faults act on; -1: every line
  std::string NextPrefix, NextLine;  // a control line armed for a command
};

// Telnet bytes: the simulator is no telnet server, but it can start a negotiation and log what
// the peer answers.
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
// Called only from the verb state, where the byte is 251..254, so the default branch stands for
// 254.
const char* TelnetVerb(unsigned char V) {
  switch (V) {
    case 251: return "WILL";
    case 252: return "WONT";
    case 253: return "DO";
    default: return "DONT";
  }
}

// A reply waiting to be written. Due is in Seconds() time and Fd is the descriptor it goes to; the
// send loop discards an entry whose Fd no longer belongs to any peer.
struct TOutgoing {
  double Due;
  int Fd;
  std::string Bytes;
};

// One connected peer: the pseudo-terminal's master, or one TCP client.
struct TPeer {
  int Fd = -1;
  // Always 0 for TCP clients; on a pseudo-terminal pair, 0 or 1 also picks the device's supply and
  // the rx/rx2 log kinds.
  int Link = 0;  // which line of a Heinzinger pair
  std::string Line;
  double LineStart = 0;  // when the first byte of Line arrived
  int Telnet = 0;        // 0 data, 1 after IAC, 2 option of a verb, 3 in SB, 4 IAC in SB
  unsigned char Verb = 0;
  std::string Sub;
};

// Owns the device and the fault state. Feed turns peer bytes into commands, Command applies the
// faults and queues replies, and ControlLine switches faults or forwards to the device. It writes
// to no descriptor itself: main reads Peers, Outgoing and the request flags on every loop pass.
class TSimulator {
 public:
  TSimulator(std::unique_ptr<TSimDevice> Device, TFaults Faults, bool Quiet)
      : device_(std::move(Device)), faults_(Faults), quiet_(Quiet) {}

  // Indexed in step with the poll array main builds; Fd -1 marks a peer for removal.
  std::vector<TPeer> Peers;
  std::deque<TOutgoing> Outgoing;
  // Raised by a drop control line, or by Command once DropAfter commands have arrived; main clears
  // it after closing the lines.
  bool DropRequested = false;
  int DropLink = -1;  // the line to drop; -1: every line
  bool QuitRequested = false;
  bool Quiet() const { return quiet_; }

  // Feeds bytes received from a peer; replies are queued in Outgoing.
  // Arrived: when the read that fetched Data returned.
  void Feed(TPeer& P, const char* Data, size_t N, double Arrived) {
    // Bytes are taken one at a time, so the telnet state and a partial line carry across reads:
    // "G1," in one read and "5" plus CR in the next make the single command G1,5, stamped with the
    // first read's time.
    for (size_t i = 0; i < N; ++i) {
      const char c = Data[i];
      if (TelnetByte(P, static_cast<unsigned char>(c))) continue;
      if (c != '\n' && c != '\r') {
        if (P.Line.empty()) P.LineStart = Arrived;
        // A line this long is no command: forget it rather than grow without bound.
        if (P.Line.size() < 4096) P.Line += c;
        continue;
      }
      std::string line;
      line.swap(P.Line);
      // CR LF leaves an empty line after the CR, and it is skipped here rather than sent to the
      // device.
      if (line.empty()) continue;
      Command(P.Fd, P.Link, line, P.LineStart);
    }
  }

  // A control line from standard input or after "!" on the link. False for unknown text.
  bool ControlLine(const std::string& Text) {
    char verb[32] = {};
    long arg = 0;
    // verb gets the first word (up to 31 characters) and arg an optional number after it; n tells
    // whether the number was there, so "cut" alone is refused while "cut 5" sets Cut.
    const int n = std::sscanf(Text.c_str(), "%31s %ld", verb, &arg);
    if (n < 1) return false;
    const std::string v = verb;
    bool ok = true;
    if (v == "next") {
      // "next PREFIX LINE"
      const size_t a = Text.find(' ');
      const size_t b = a == std::string::npos ? a : Text.find(' ', a + 1);
      if (b == std::string::npos || b + 1 >= Text.size()) ok = false;
      else {
        faults_.NextPrefix = Text.substr(a + 1, b - a - 1);
        faults_.NextLine = Text.substr(b + 1);
      }
    } else if (v == "silent") faults_.Silent = true;
    else if (v == "garbage") faults_.Garbage = true;
    else if (v == "cut" && n == 2 && arg >= 0) faults_.Cut = arg;
    else if (v == "delay" && n == 2 && arg >= 0) faults_.DelayMs = arg;
    else if (v == "split" && n == 2 && arg >= 1) faults_.SplitAt = arg;
    else if (v == "flood" && n == 2 && arg >= 1) faults_.Flood = arg;
    else if (v == "telnet") faults_.Telnet = true;
    else if (v == "only" && n == 2 && (arg == 1 || arg == 2)) faults_.Link = static_cast<int>(arg) - 1;
    else if (v == "ok") faults_ = TFaults{};
    else if (v == "drop") {
      // The drop covers the line picked by an earlier "only", or every line when none was picked.
      DropRequested = true;
      DropLink = faults_.Link;
    }
    else if (v == "quit") QuitRequested = true;
    else if (n == 2) ok = device_->Control(v, static_cast<int>(arg), Seconds());
    else ok = false;
    // Control lines are logged even with --quiet, which silences only commands and replies.
    Log(ok ? "control" : "control-unknown", Text);
    return ok;
  }

 private:
  // Handles one complete command line. Order matters: an armed next line runs first, so a drop or
  // fault it sets already governs this command; then the command is logged and counted; then the
  // device answers; then the faults shape the reply before it is queued.
  void Command(int Fd, int Link, const std::string& Line, double Arrived) {
    // A line starting with "!" is a control line; the device never sees it and --drop-after does
    // not count it.
    if (Line[0] == '!') {
      ControlLine(Line.substr(1));
      return;
    }
    // rfind at position 0 is a prefix test. The prefix is cleared before the armed line runs, so
    // it fires once, though a next line inside it can arm again.
    if (!faults_.NextPrefix.empty() && Line.rfind(faults_.NextPrefix, 0) == 0) {
      const std::string armed = faults_.NextLine;
      faults_.NextPrefix.clear();
      ControlLine(armed);
    }
    // Faults meant for the other line of a pair leave this one alone.
    const bool hit = faults_.Link < 0 || faults_.Link == Link;
    const bool silent = faults_.Silent && hit;
    if (!quiet_) LogAt(Arrived, silent ? (Link ? "rx2-ignored" : "rx-ignored") : (Link ? "rx2" : "rx"), Line);
    // Every command counts, on either line and ignored ones too. With --drop-after 3 the third
    // command sets the drop; its reply is queued, then discarded by the drop handling before any
    // write.
    ++commands_;
    if (faults_.DropAfter >= 0 && commands_ >= faults_.DropAfter) DropRequested = true;
    if (silent) return;
    // The device handles the command even when the faults later cut the reply to nothing, so its
    // targets and ramps still change.
    std::string reply = device_->Handle(Link, Line, Seconds());
    if (reply.empty()) return;
    // A reply on the other line of a pair skips every fault, delay included, and is due at once.
    if (!hit) {
      Outgoing.push_back({Seconds(), Fd, reply});
      return;
    }
    if (faults_.Garbage) {
      // Linear congruential noise replaces all but the last two bytes, so a reply ending in CR LF
      // keeps its line end. Noise bytes equal to CR or LF become '#', so the length and the line
      // count stay the same: for "OK" plus CR LF, only bytes 0 and 1 change.
      for (size_t i = 0; i + 2 < reply.size(); ++i) {
        rng_ = rng_ * 1103515245u + 12345u;
        unsigned char b = static_cast<unsigned char>(rng_ >> 16);
        if (b == '\n' || b == '\r') b = '#';
        reply[i] = static_cast<char>(b);
      }
    }
    // Cut runs after garbage, so the two together send the first N noise bytes; "cut 0" empties
    // the reply, and the next test then sends nothing.
    if (faults_.Cut >= 0 && reply.size() > static_cast<size_t>(faults_.Cut)) reply.resize(static_cast<size_t>(faults_.Cut));
    if (reply.empty()) return;
    // Flood and telnet are one-shot and are cleared by the first reply they touch. Telnet is
    // inserted after the flood, so the negotiation comes first, then the x bytes, then the reply.
    if (faults_.Flood > 0) {
      reply.insert(0, std::string(static_cast<size_t>(faults_.Flood), 'x'));
      faults_.Flood = 0;
    }
    if (faults_.Telnet) {
      // The negotiation listed under "telnet" in the usage text; TelnetByte parses and logs what
      // the peer answers.
      const unsigned char n[] = {kIac, 253, 24, kIac, 251, 3, kIac, 251, 1, kIac, 253, 31, kIac, kSb, 24, 1, kIac, kSe};
      reply.insert(0, reinterpret_cast<const char*>(n), sizeof n);
      faults_.Telnet = false;
    }
    // The delay counts from when the reply is made: with "delay 250", a reply made at 10.0 s is
    // due at 10.25 s.
    const double due = Seconds() + faults_.DelayMs / 1000.0;
    // Split cuts the final bytes, prefixes included: "split 3" on "OK" plus CR LF queues "OK" plus
    // CR at the due time and the LF 0.2 s later. A reply no longer than N goes out whole.
    if (faults_.SplitAt > 0 && reply.size() > static_cast<size_t>(faults_.SplitAt)) {
      Outgoing.push_back({due, Fd, reply.substr(0, static_cast<size_t>(faults_.SplitAt))});
      Outgoing.push_back({due + 0.2, Fd, reply.substr(static_cast<size_t>(faults_.SplitAt))});
      return;
    }
    Outgoing.push_back({due, Fd, reply});
  }

  // Takes telnet protocol bytes out of what a peer sends, logging the negotiation. True when
  // the byte was one of them.
  static bool TelnetByte(TPeer& P, unsigned char B) {
    switch (P.Telnet) {
      case 0:
        if (B != kIac) return false;
        P.Telnet = 1;
        return true;
      case 1:
        if (B == kIac) {  // an escaped 0xFF is data
          P.Telnet = 0;
          return false;
        }
        if (B >= kWill && B <= kDont) {
          P.Verb = B;
          P.Telnet = 2;
        } else if (B == kSb) {
          P.Sub.clear();
          P.Telnet = 3;
        } else {
          P.Telnet = 0;
        }
        return true;
      case 2:
        Log("telnet", std::string(TelnetVerb(P.Verb)) + " " + std::to_string(B));
        P.Telnet = 0;
        return true;
      case 3:
        if (B == kIac) P.Telnet = 4;
        else if (P.Sub.size() < 256) P.Sub += static_cast<char>(B);
        return true;
      default:
        // After an IAC inside SB: SE ends the block and logs its first byte as the option plus the
        // rest; a second IAC keeps one 0xFF byte; any other byte is dropped, and collecting goes
        // on.
        if (B == kSe) {
          const std::string opt = P.Sub.empty() ? std::string("?") : std::to_string(static_cast<unsigned char>(P.Sub[0]));
          Log("telnet", "SB " + opt + " " + Printable(P.Sub.substr(P.Sub.empty() ? 0 : 1)));
          P.Telnet = 0;
        } else {
          if (B == kIac) P.Sub += static_cast<char>(B);
          P.Telnet = 3;
        }
        return true;
    }
  }

  std::unique_ptr<TSimDevice> device_;
  TFaults faults_;
  bool quiet_;
  long commands_ = 0;
  // A fixed seed makes the garbage bytes the same on every run.
  unsigned rng_ = 12345;
};

// Writes a reply whole; false when the line failed or took nothing for two seconds (the rest of
// the reply is lost, as on a device whose output cannot drain: the other line of a pair and the
// control lines are served on). Waited: the seconds spent waiting for room.
bool WriteAll(int Fd, const std::string& B, double& Waited) {
  constexpr double kGiveUpS = 2;
  size_t done = 0;
  Waited = 0;
  // The descriptors are non-blocking, so a full line returns EAGAIN. Each wait polls for room for
  // at most 100 ms, and the check before it gives up once 2 s are spent, so one stuck reply holds
  // the loop for roughly 2.1 s at most.
  while (done < B.size()) {
    const ssize_t w = ::write(Fd, B.data() + done, B.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      if (Waited >= kGiveUpS) return false;
      const double t0 = Seconds();
      struct pollfd p {Fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      Waited += Seconds() - t0;
      continue;
    }
    // A zero-byte write or any other error fails the reply. With SIGPIPE ignored, a closed TCP
    // client shows up here as an error.
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// Accepts only a whole finite number: "1.5" passes; "1.5x", an empty string, "inf" and an
// overflowing value fail.
bool ParseDoubleArg(const char* S, double& Out) {
  if (!S || !*S) return false;
  char* end = nullptr;
  errno = 0;
  Out = std::strtod(S, &end);
  return errno == 0 && end && *end == 0 && std::isfinite(Out);
}

// Base 10, the whole string, and no overflow; callers check the range themselves.
bool ParseLongArg(const char* S, long& Out) {
  if (!S || !*S) return false;
  char* end = nullptr;
  errno = 0;
  Out = std::strtol(S, &end, 10);
  return errno == 0 && end && *end == 0;
}

// Exit status 2 marks a usage or setup failure, the same as for an unknown option.
int Fail(const char* Text) {
  std::fprintf(stderr, "psu-sim: %s\n", Text);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool usePty = false;
  long tcpPort = -1;
  std::string linkPath[2];
  std::string family = "qx405e";
  TSimOptions options;
  TFaults faults;
  bool quiet = false;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    long v = 0;
    // Consumes the next argument only when it is a number of at least Min; v keeps it for the
    // caller's upper-bound check.
    auto needNumber = [&](long Min) {
      if (!ParseLongArg(next, v) || v < Min) return false;
      ++i;
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--pty") {
      usePty = true;
    } else if ((a == "--link" || a == "--link2") && next) {
      linkPath[a == "--link2" ? 1 : 0] = next;
      ++i;
    } else if (a == "--tcp") {
      if (!needNumber(0) || v > 65535) return Fail("--tcp needs a port number 0..65535");
      tcpPort = v;
    } else if (a == "--family" && next) {
      family = next;
      ++i;
    } else if (a == "--rate") {
      double r = 0;
      if (!ParseDoubleArg(next, r) || r <= 0) return Fail("--rate needs a positive number");
      options.Rate = r;
      ++i;
    } else if (a == "--remote") {
      options.Remote = true;
    } else if (a == "--register1" || a == "--register2") {
      if (!needNumber(0) || v > 65534) return Fail("--registerN needs a value 0..65534");
      // The option's last character picks the channel: --register2 writes index 1.
      options.Register[a.back() - '1'] = static_cast<unsigned>(v);
    } else if (a == "--off1" || a == "--off2") {
      options.OutputOff[a.back() - '1'] = true;
    } else if (a == "--silent") {
      faults.Silent = true;
    } else if (a == "--cut") {
      if (!needNumber(0)) return Fail("--cut needs a byte count");
      faults.Cut = v;
    } else if (a == "--garbage") {
      faults.Garbage = true;
    } else if (a == "--delay") {
      if (!needNumber(0)) return Fail("--delay needs milliseconds");
      faults.DelayMs = v;
    } else if (a == "--drop-after") {
      if (!needNumber(1)) return Fail("--drop-after needs a command count");
      faults.DropAfter = v;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--monotonic") {
      UseMonotonicLogClock();
    } else {
      std::fprintf(stderr, "psu-sim: unknown option %s\n\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // Exactly one transport: giving both, or neither, makes the two sides equal.
  if (usePty == (tcpPort >= 0)) return Fail("choose one of --pty and --tcp PORT (see --help)");
  auto device = MakeSimDevice(family, options);
  if (!device) return Fail("unknown --family");
  const int links = device->Links();
  // Only pseudo-terminals give each supply of a pair its own line; TCP clients always get Link 0.
  if (links > 1 && !usePty) return Fail("a Heinzinger pair needs two pseudo-terminals: use --pty");

  struct sigaction sa {};
  // sa_flags stays zero, so a signal interrupts poll with EINTR and the loop condition sees
  // g_quit. SIGPIPE is ignored so that a write to a closed client fails instead of ending the
  // process.
  sa.sa_handler = OnSignal;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  Seconds();

  TSimulator sim(std::move(device), faults, quiet);
  int listenFd = -1;
  int ptySlave[2] = {-1, -1};
  bool madeLink[2] = {false, false};
  // Removes only the links this run made, so an existing file named by --link is never deleted.
  auto removeLinks = [&] {
    for (int k = 0; k < 2; ++k)
      if (madeLink[k]) ::unlink(linkPath[k].c_str());
  };
  if (usePty) {
    for (int k = 0; k < links; ++k) {
      int master = -1;
      char name[256] = {};
      struct termios raw {};
      ::cfmakeraw(&raw);
      // The slave starts in raw mode, so line ends and control bytes pass unchanged between the
      // program and the simulator.
      if (::openpty(&master, &ptySlave[k], name, &raw, nullptr) != 0) {
        removeLinks();
        return Fail("cannot open a pseudo-terminal");
      }
      // Our own slave descriptor keeps the line up while the program closes and reopens it.
      ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
      TPeer peer;
      peer.Fd = master;
      peer.Link = k;
      sim.Peers.push_back(peer);
      if (!linkPath[k].empty()) {
        // symlink refuses an existing path; the error path then removes any link made for an
        // earlier supply before exiting.
        if (::symlink(name, linkPath[k].c_str()) != 0) {
          removeLinks();
          return Fail("cannot create the --link path (exists already?)");
        }
        madeLink[k] = true;
      }
      // One path per line, supply 1 first; standard output is flushed once every path is printed.
      std::printf("%s\n", name);
    }
  } else {
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(tcpPort));
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd, 4) != 0)
      return Fail("cannot listen on 127.0.0.1 at that port");
    // With port 0 the kernel picks the port; getsockname reads back the one actually bound, and
    // that is the number printed.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("%u\n", ntohs(addr.sin_port));
  }
  std::fflush(stdout);

  bool stdinOpen = true;
  std::string stdinLine;

  // Each pass: poll, read standard input, read peers, accept, send due replies, remove closed
  // peers, then carry out a requested drop.
  while (!g_quit && !sim.QuitRequested) {
    std::vector<struct pollfd> fds;
    // poll ignores a negative descriptor, so a closed standard input and the missing listener in
    // pseudo-terminal mode keep their slots, and peers always start at index 2.
    fds.push_back({stdinOpen ? 0 : -1, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    for (const TPeer& p : sim.Peers) fds.push_back({p.Fd, POLLIN, 0});
    int timeout = 50;
    if (!sim.Outgoing.empty()) {
      double due = sim.Outgoing.front().Due;
      for (const TOutgoing& o : sim.Outgoing) due = std::min(due, o.Due);
      // Wakes for the earliest due reply, rounded up by one millisecond so that it is due on
      // waking: 30.4 ms away gives 30 + 1 = 31 ms. The 50 ms cap keeps the loop checking its stop
      // flags.
      timeout = std::max(0, static_cast<int>((due - Seconds()) * 1000) + 1);
    }
    if (::poll(fds.data(), fds.size(), std::min(timeout, 50)) < 0 && errno != EINTR) break;

    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      const ssize_t r = ::read(0, buf, sizeof buf);
      // End of file or a read error stops polling standard input; the lines are still served.
      if (r <= 0) {
        stdinOpen = false;
      } else {
        for (ssize_t i = 0; i < r; ++i) {
          // Control lines end at LF only; CR is dropped, and characters past 256 are ignored until
          // the next LF.
          if (buf[i] == '\n') {
            if (!stdinLine.empty()) sim.ControlLine(stdinLine);
            stdinLine.clear();
          } else if (buf[i] != '\r' && stdinLine.size() < 256) {
            stdinLine += buf[i];
          }
        }
      }
    }
    // Only the peers that were polled; a new connection joins after them.
    for (size_t i = 0; i + 2 < fds.size(); ++i) {
      const short ev = fds[2 + i].revents;
      if (!ev) continue;
      TPeer& p = sim.Peers[i];
      char buf[1024];
      const ssize_t r = ::read(p.Fd, buf, sizeof buf);
      if (r > 0) {
        sim.Feed(p, buf, static_cast<size_t>(r), Seconds());
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (!usePty) {
          Log("disconnect", std::to_string(p.Fd));
          ::close(p.Fd);
          p.Fd = -1;
        }
      }
    }
    if (listenFd >= 0 && (fds[1].revents & POLLIN)) {
      // A new client gets Link 0 and is polled from the next pass on.
      const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c >= 0) {
        TPeer peer;
        peer.Fd = c;
        sim.Peers.push_back(peer);
        Log("connect", std::to_string(c));
      }
    }
    // Replies that are due, in order on each line; none once the line is to be dropped. A reply
    // held back on one line does not hold back the other supply of a pair.
    if (!sim.DropRequested) {
      const double now = Seconds();
      std::vector<int> heldLines;
      // heldLines collects each Fd whose first pending reply is not yet due; every later reply for
      // that Fd waits too, so nothing overtakes a delayed reply on its own line, while due replies
      // for the other line still go out.
      for (auto it = sim.Outgoing.begin(); it != sim.Outgoing.end();) {
        const bool held = std::find(heldLines.begin(), heldLines.end(), it->Fd) != heldLines.end();
        if (held || it->Due > now) {
          if (!held) heldLines.push_back(it->Fd);
          ++it;
          continue;
        }
        const TOutgoing o = *it;
        it = sim.Outgoing.erase(it);
        // A reply whose Fd matches no peer, such as one for a client that disconnected, is erased
        // without being written.
        for (const TPeer& p : sim.Peers) {
          if (p.Fd != o.Fd) continue;
          double waited = 0;
          const bool ok = WriteAll(o.Fd, o.Bytes, waited);
          if (sim.Quiet()) continue;
          // What went out, and when: a line that took nothing shows here, not as a silent supply.
          const std::string shown = o.Bytes.size() <= 200 ? o.Bytes
                                                          : o.Bytes.substr(0, 200) + "... (" + std::to_string(o.Bytes.size()) + " bytes)";
          Log(!ok ? (p.Link ? "tx2-failed" : "tx-failed") : (p.Link ? "tx2" : "tx"), shown);
          if (waited >= 0.1) Log(p.Link ? "tx2-waited" : "tx-waited", std::to_string(waited));
        }
      }
    }
    // Removes the TCP clients found closed during this pass.
    std::erase_if(sim.Peers, [](const TPeer& p) { return p.Fd < 0; });

    if (sim.DropRequested) {
      sim.DropRequested = false;
      const int only = sim.DropLink;
      sim.DropLink = -1;
      // Pending replies for the dropped lines, and for peers already gone, are discarded; those
      // for the other line of a pair stay queued.
      std::erase_if(sim.Outgoing, [&](const TOutgoing& o) {
        for (const TPeer& p : sim.Peers)
          if (p.Fd == o.Fd) return only < 0 || p.Link == only;
        return true;
      });
      // For TCP only the clients close, and the listener keeps accepting. A pseudo-terminal also
      // loses its slave and its link, so the device path disappears.
      for (TPeer& p : sim.Peers)
        if (only < 0 || p.Link == only) {
          ::close(p.Fd);
          if (usePty) {  // the line is gone for good: the port has vanished
            ::close(ptySlave[p.Link]);
            ptySlave[p.Link] = -1;
            if (madeLink[p.Link]) ::unlink(linkPath[p.Link].c_str());
            madeLink[p.Link] = false;
          }
          p.Fd = -1;
        }
      std::erase_if(sim.Peers, [](const TPeer& p) { return p.Fd < 0; });
      Log("drop", usePty ? (only < 0 ? "pseudo-terminal closed" : "pseudo-terminal " + std::to_string(only + 1) + " closed")
                         : "connections closed");
      // With every pseudo-terminal closed nothing is left to serve, so the program ends, as
      // --drop-after describes.
      if (usePty && sim.Peers.empty()) break;
    }
  }
  // Cleanup after quit, a signal, a poll failure or the last drop: the peer descriptors, any
  // remaining slaves, the listener and the links this run made.
  for (TPeer& p : sim.Peers) ::close(p.Fd);
  for (int fd : ptySlave)
    if (fd >= 0) ::close(fd);
  if (listenFd >= 0) ::close(listenFd);
  removeLinks();
  return 0;
}
