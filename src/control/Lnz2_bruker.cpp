// Command set of the Bruker dual supply: two channels behind one link, a command addresses the
// channel selected last ("PRT=n"), and the controller answers with lines of tags and values
// ("DCP/1", "CHN/+012.500"). The channel of the last "PRT=" line carries over between replies.

#include <QString>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "control/Lnz2_family.h"
#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_format.h"

namespace {

// Characters after a tag in which its value is looked for.
constexpr size_t kValueWidth = 16;
// An unfinished line longer than this is no answer of this controller.
constexpr size_t kMaxLine = 256;

// Over a serial line nothing but a line end tells the controller that a command is complete:
// commands without one of their own get a carriage return there. The network link ends every
// command with CR LF itself.
std::string ForLink(const TLnz2PsuCtrl& e, std::string Command) {
  const bool ended = !Command.empty() && (Command.back() == '\r' || Command.back() == '\n');
  if (e.Definition->ConnectType == connSerial && !ended) Command += '\r';
  return Command;
}

std::string Select(int i) { return "PRT=" + std::to_string(i + 1); }

// The lines of a text split at CR, LF or CR LF.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

class TBruker final : public TLnz2Family {
 public:
  int NeededLinks() const override { return 1; }
  bool QueueWaitsWhileRamping() const override { return false; }

  void ConnectStep(TLnz2PsuCtrl& e) override {
    partial_.clear();
    if (!e.OpenLinks(1)) return;
    const std::string rate = "RTC=" + ToBytes(FormatFixed(3, e.Definition->SlewRate)) + "\r";
    for (int i = 0; i < 2; ++i) {
      Send(e, Select(i) + "\r");
      Send(e, rate);
    }
  }

  // A channel whose output is off takes no current: nothing is queued (the demand is kept).
  void SetStep(TLnz2PsuCtrl& e, int i) override {
    if (!e.OutputOn[i]) return;
    e.QueueCommand(i, ForLink(e, Select(i) + "\nCUR=" + ToBytes(FormatFixed(5, e.Demand[i]))));
  }

  // Sent at once, and only when it changes something; the output state itself changes when the
  // controller reports it.
  void OutputStep(TLnz2PsuCtrl& e, int i, bool) override {
    if (e.RequestedOn[i] == e.OutputOn[i]) return;
    Send(e, Select(i) + (e.RequestedOn[i] ? "\nDCP=1" : "\nDCP=0"));
  }

  void ControlStep(TLnz2PsuCtrl& e, int i, bool Local) override {
    e.QueueCommand(i, ForLink(e, Select(i) + (Local ? "\nREM=0" : "\nREM=1")));
  }

  bool PollStep(TLnz2PsuCtrl& e) override {
    for (int i = 0; i < 2; ++i) {
      Send(e, Select(i));
      e.PauseSending(10);  // the controller's channel switch; the caller is not held up
      for (const char* query : {"DCP/\r", "REM/\r", "STA/\r", "CHN/\r"}) Send(e, query);
    }
    return true;
  }

  // A selection left unanswered: the answers that follow belong to a channel nobody knows until
  // the controller names one again, so they change nothing meanwhile.
  void NoReplyStep(TLnz2PsuCtrl& e, const std::string& Command) override {
    if (Command.rfind("PRT=", 0) == 0) e.BrukerChannel = -1;
  }

  // Background mode: each chunk ends at a line end and is read as it comes.
  void ChunkStep(TLnz2PsuCtrl& e, int, const std::string& Chunk) override {
    if (e.Owner)
      if (TLnz2ResponseView* rv = e.Owner->ResponseView()) rv->AddText(FromBytes(Chunk));
    e.ReceiveText.clear();
    e.ProcessReply(Chunk);
  }

  bool EvaluateReply(TLnz2PsuCtrl& e, const std::string& Text) override {
    // A network piece may end inside a line: that part waits for the rest of its line.
    std::string text = partial_ + Text;
    partial_.clear();
    const size_t lastEnd = text.find_last_of("\r\n");
    const size_t whole = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    partial_ = text.substr(whole);
    text.resize(whole);
    if (partial_.size() > kMaxLine) {
      partial_.clear();
      e.ReportUnreadableReply(QStringLiteral("line without end"));
    }
    if (text.empty()) return false;

    bool answered = false;
    for (const std::string& line : Lines(text)) {
      if (const char* failure = EvaluateLine(e, line)) {
        e.ReportUnreadableReply(QString::fromLatin1(failure));
        return false;
      }
      answered |= HasTag(line);
    }
    // Lines without any of the controller's tags are no answer of it (a serial-to-network
    // server's "Device open failure", say): the supply has said nothing.
    if (!answered) return false;
    e.ReplyReadOk();
    return true;
  }

 private:
  // A reply of a serial exchange (wait mode) is read at once; elsewhere it arrives later.
  void Send(TLnz2PsuCtrl& e, const std::string& Command) {
    const std::string reply = e.Exchange(ForLink(e, Command));
    if (reply.empty()) return;
    if (e.Owner)
      if (TLnz2ResponseView* rv = e.Owner->ResponseView()) rv->ShowReply(FromBytes(reply));
    e.ProcessReply(reply);
  }

  static bool HasTag(const std::string& Line) {
    for (const char* tag : {"PRT=", "DCP/", "REM/", "CUR/", "CHN/", "VLT/", "STA/"})
      if (Line.find(tag) != std::string::npos) return true;
    return false;
  }

  static bool FirstInt(const std::string& Field, int& Out) { return ParseInts(FromBytes(Field), &Out, 1) == 1; }

  // A signed value: "+" or "-" right after the tag is its sign; any other character already
  // belongs to the number ("CUR/12.5" is 12.5 A). Returns why it cannot be read when the line
  // ends right after the tag, else nullptr; Read tells whether a number was there.
  static const char* SignedValue(const std::string& Line, size_t At, double& Out, bool& Read) {
    if (At >= Line.size()) return "line ends after its tag";
    double sign = 1;
    if (Line[At] == '-' || Line[At] == '+') sign = Line[At++] == '-' ? -1 : 1;
    double v = 0;
    Read = ParseDoubles(FromBytes(Line.substr(At, kValueWidth)), &v, 1) == 1 && std::isfinite(v);
    if (Read) Out = sign * v;
    return nullptr;
  }

  // Applies every tag of one line, in the fixed order. Returns why the line could not be read,
  // or nullptr; what was applied before a failure stays.
  static const char* EvaluateLine(TLnz2PsuCtrl& e, const std::string& Line) {
    auto after = [&](const char* tag) -> std::optional<size_t> {
      const size_t p = Line.find(tag);
      if (p == std::string::npos) return std::nullopt;
      return p + 4;
    };
    int v = 0;
    if (const auto p = after("PRT=")) {
      if (FirstInt(Line.substr(*p, kValueWidth), v)) e.BrukerChannel = (v == 1 || v == 2) ? v - 1 : -1;
    }
    const int c = e.BrukerChannel;
    if (c != 0 && c != 1) return nullptr;  // a channel this controller does not have

    if (const auto p = after("DCP/"))
      if (FirstInt(Line.substr(*p, kValueWidth), v)) e.OutputOn[c] = v == 1;
    if (const auto p = after("REM/"))
      if (FirstInt(Line.substr(*p, kValueWidth), v)) e.Local[c] = v == 0;
    double x = 0;
    bool read = false;
    if (const auto p = after("CUR/")) {
      if (const char* f = SignedValue(Line, *p, x, read)) return f;
      if (read) e.Demand[c] = x;
    }
    if (const auto p = after("CHN/")) {
      if (const char* f = SignedValue(Line, *p, x, read)) return f;
      if (read) e.Current[c] = x;
      e.ApplyToleranceRule(c);
    }
    if (const auto p = after("VLT/")) {
      if (const char* f = SignedValue(Line, *p, x, read)) return f;
      if (read) e.Voltage[c] = x;
    }
    if (const auto p = after("STA/"))
      if (ParseHex(FromBytes(Line.substr(*p, kValueWidth)), &v, 1) == 1) e.Fault[c] = (static_cast<unsigned>(v) & 0xFFu) != 0;
    return nullptr;
  }

  std::string partial_;
};

}  // namespace

std::unique_ptr<TLnz2Family> MakeBrukerFamily() { return std::make_unique<TBruker>(); }
