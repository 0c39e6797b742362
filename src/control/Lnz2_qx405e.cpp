// Command set of the maker's own dual supply: one link carries both channels; currents are set
// and read back as register values; one status request returns the state of both channels.

#include <QString>

#include <algorithm>
#include <optional>
#include <string>

#include "control/Lnz2_family.h"
#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_format.h"

namespace {

// Reads the status reply strictly inside its bounds. Every read either succeeds or yields the
// reason the evaluation has to stop.
class TStatusReader {
 public:
  explicit TStatusReader(const std::string& t) : s_(t) {}

  std::optional<size_t> Find(const char* word) const {
    const size_t p = s_.find(word);
    if (p == std::string::npos) return std::nullopt;
    return p;
  }
  std::optional<char> At(size_t p) const {
    if (p >= s_.size()) return std::nullopt;
    return s_[p];
  }
  std::optional<size_t> Comma(size_t from) const {
    if (from >= s_.size()) return std::nullopt;
    const size_t p = s_.find(',', from);
    if (p == std::string::npos) return std::nullopt;
    return p;
  }
  // Characters [from, to) as a decimal integer of 32 bits (blanks around it allowed).
  std::optional<int32_t> Integer(size_t from, size_t to) const {
    if (to > s_.size() || from > to) return std::nullopt;
    size_t a = from, b = to;
    while (a < b && s_[a] == ' ') ++a;
    while (b > a && s_[b - 1] == ' ') --b;
    bool neg = false;
    if (a < b && (s_[a] == '-' || s_[a] == '+')) neg = s_[a++] == '-';
    if (a == b) return std::nullopt;
    int64_t v = 0;
    for (size_t i = a; i < b; ++i) {
      if (s_[i] < '0' || s_[i] > '9') return std::nullopt;
      v = v * 10 + (s_[i] - '0');
      if (v > 2147483648LL) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  std::string Sub(size_t from, size_t count) const {
    if (from >= s_.size()) return {};
    return s_.substr(from, count);
  }

 private:
  const std::string& s_;
};

QString Trimmed(const std::string& s) { return FromBytes(s).trimmed(); }

// Received text kept while waiting for the end of a status reply (as much as the serial receive
// side keeps).
constexpr size_t kMaxPendingReply = 2048;

class TQx405e final : public TLnz2Family {
 public:
  int NeededLinks() const override { return 1; }
  bool QueueWaitsForOutput() const override { return true; }

  void ConnectStep(TLnz2PsuCtrl& e) override {
    if (!e.OpenLinks(1)) return;
    const std::string r = std::to_string(e.AmpsToRegister(e.Definition->SlewRate));
    e.ExchangeOnLink("PWR " + r + "," + r + ",16000\n", 1);
    e.SetLocal(0, true);
    e.SetLocal(1, true);
    e.SetOutput(0, true);
    e.SetOutput(1, true);
  }

  void SetStep(TLnz2PsuCtrl& e, int i) override {
    e.QueueCommand(i, "G" + std::to_string(i + 1) + "," + std::to_string(e.AmpsToRegister(e.Demand[i])) + "\n");
  }

  // No output switch on this supply: the status reply reports the real state.
  void OutputStep(TLnz2PsuCtrl& e, int i, bool) override { e.OutputOn[i] = true; }

  void ControlStep(TLnz2PsuCtrl& e, int i, bool Local) override {
    e.QueueCommand(i, "C" + std::to_string(i + 1) + (Local ? "L\n" : "R\n"));
  }

  bool PollStep(TLnz2PsuCtrl& e) override {
    const TCtrlDef& d = *e.Definition;
    if (d.ConnectType == connEthernet || (d.ConnectType == connSerial && d.RS232Mode == rmBackground)) {
      e.Exchange("S\n");  // the reply arrives later and is evaluated by the receive side
      return true;
    }
    QStringList lines;
    const std::string reply = e.ExchangeWithRetry("S\n", &lines, 5);
    if (reply.empty()) return false;
    if (e.Owner)
      if (TLnz2ResponseView* rv = e.Owner->ResponseView()) rv->ShowLines(lines);
    e.ProcessReply(reply);
    return true;
  }

  void ChunkStep(TLnz2PsuCtrl& e, int, const std::string& Chunk) override {
    if (e.Owner)
      if (TLnz2ResponseView* rv = e.Owner->ResponseView()) rv->AddText(FromBytes(Chunk));
    if (e.ReceiveText.find("S Ok") == std::string::npos) return;
    e.StatusRequested = false;
    e.StatusWaitCount = 0;
    const std::string text = e.ReceiveText;
    e.ProcessReply(text);
    e.ReceiveText.clear();
  }

  // The network may cut a status reply into pieces: they are joined until the reply is whole,
  // at its line end or at the comma that ends its last field ("Switch"). A reply that a new
  // "S Ok" follows before that is as complete as it will get.
  void NetworkStep(TLnz2PsuCtrl& e, const std::string& Piece) override {
    std::string& text = e.ReceiveText;
    text += Piece;
    for (;;) {
      const size_t start = text.find("S Ok");
      if (start == std::string::npos) {
        // Lines that hold no status ("OK" of a set command, noise) are not waited on.
        const size_t end = text.find_last_of('\n');
        if (end != std::string::npos) text.erase(0, end + 1);
        break;
      }
      const size_t next = text.find("S Ok", start + 4);
      size_t stop = std::min(next, text.find('\n', start));
      if (stop != next) ++stop;  // the line end belongs to the reply
      const size_t last = text.find("Switch", start);
      if (last < next) {
        const size_t comma = text.find(',', last + 7);
        if (comma < next) stop = std::min(stop, comma + 1);
      }
      if (stop == std::string::npos) break;  // the rest of this reply is still on its way
      const std::string reply = text.substr(start, stop - start);
      text.erase(0, stop);
      e.ProcessReply(reply);
    }
    if (text.size() > kMaxPendingReply) {
      text.clear();
      e.ReportUnreadableReply(QStringLiteral("no line end"));
    }
  }

  bool EvaluateReply(TLnz2PsuCtrl& e, const std::string& Text) override {
    if (Text.find("S Ok") == std::string::npos) return false;
    const TStatusReader r(Text);
    const char* failure = Evaluate(e, r);
    if (failure) {
      e.ReportUnreadableReply(QString::fromLatin1(failure));
      return false;
    }
    e.ReplyReadOk();
    return true;
  }

 private:
  // Returns nullptr when the whole reply was read, else why it stopped. Values read before the
  // failure stay stored.
  static const char* Evaluate(TLnz2PsuCtrl& e, const TStatusReader& r) {
    const auto pv = r.Find("Version");
    const auto pb = r.Find("Build");
    if (!pv || !pb) return "no version or build";
    e.FirmwareVersion = *pb >= *pv + 7 ? Trimmed(r.Sub(*pv + 7, *pb - *pv - 7)) : QString();
    e.FirmwareBuild = Trimmed(r.Sub(*pb + 5, 5));

    if (const char* f = ReadChannel(e, r, 0, "PSU1")) return f;
    if (const char* f = ReadChannel(e, r, 1, "PSU2")) return f;
    for (int i = 0; i < 2; ++i) {
      e.ApplyChangingRule(i);
      e.Current[i] = e.RegisterToAmps(e.Register[i]);
    }

    if (const char* f = ReadNumber(r, "Slow", 5, e.SlowRate)) return f;
    if (const char* f = ReadNumber(r, "Fast", 5, e.FastRate)) return f;
    if (const char* f = ReadNumber(r, "Switch", 7, e.SwitchState)) return f;
    return nullptr;
  }

  static const char* ReadChannel(TLnz2PsuCtrl& e, const TStatusReader& r, int i, const char* word) {
    const auto pw = r.Find(word);
    if (!pw) return i == 0 ? "no PSU1 field" : "no PSU2 field";
    const size_t p = *pw + 5;
    const auto letter = r.At(p);
    const auto c1 = r.Comma(p);
    const auto c2 = c1 ? r.Comma(*c1 + 1) : std::nullopt;
    if (!letter || !c1 || !c2) return "channel field cut short";
    const auto value = r.Integer(*c1 + 1, *c2);
    if (!value) return "channel register is not a number";
    const auto changing = r.At(*c2 + 1);
    if (!changing) return "channel field cut short";

    e.OutputOn[i] = !(*value == 65535 || *letter == 'O');
    e.Register[i] = e.OutputOn[i] ? static_cast<uint32_t>(*value) : 0;
    e.Local[i] = !(e.OutputOn[i] && *letter == 'R');
    e.Changing[i] = e.Local[i] ? 0 : (*changing == 'C' ? 1 : 0);
    return nullptr;
  }

  static const char* ReadNumber(const TStatusReader& r, const char* word, size_t skip, int& out) {
    const auto pw = r.Find(word);
    if (!pw) return "rate or switch field missing";
    const auto comma = r.Comma(*pw + skip);
    if (!comma) return "rate or switch field cut short";
    const auto v = r.Integer(*pw + skip, *comma);
    if (!v) return "rate or switch field is not a number";
    out = *v;
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<TLnz2Family> MakeQx405eFamily() { return std::make_unique<TQx405e>(); }
