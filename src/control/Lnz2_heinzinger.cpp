// Command set of a pair of Heinzinger PTN supplies: one supply per serial link, SCPI-style text
// commands, and a query answered with one number. The engine puts the link index and a comma in
// front of each answer, so a reply reads "0,12.34567" (link 1) or "1,1.5E+01" (link 2).

#include <QString>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "control/Lnz2_family.h"
#include "control/Lnz2_psuctrl.h"
#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_proglog.h"

namespace {

// A supply sends at most one short number; anything longer is not read beyond this.
constexpr size_t kReplyScanLimit = 127;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

struct TReading {
  int Index;
  double Value;
};

// Reads "index,number" as the scanf format "%d,%lf" would, locale-free: blanks before each
// number, an optional sign, the comma right after the index. A value that is not finite is no
// reading.
std::optional<TReading> ScanReading(const std::string& Text) {
  const std::string s = Text.substr(0, kReplyScanLimit);
  const char* p = s.data();
  const char* end = p + s.size();
  auto number = [&](auto& out) {
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && *p == '+') {
      ++p;
      if (p < end && *p == '-') return false;  // "+-5" is no number
    }
    const auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
  };
  TReading reading{};
  if (!number(reading.Index)) return std::nullopt;
  if (p >= end || *p != ',') return std::nullopt;
  ++p;
  if (!number(reading.Value) || !std::isfinite(reading.Value)) return std::nullopt;
  return reading;
}

class THeinzinger final : public TLnz2Family {
 public:
  int NeededLinks() const override { return 3; }
  bool QueueWaitsWhileRamping() const override { return false; }
  bool SendsOnOwnLink() const override { return true; }
  bool OutputsAlwaysOn() const override { return true; }

  void ConnectStep(TLnz2PsuCtrl& e) override {
    if (!e.OpenLinks(3)) {
      TellWhichLinkFailed(e);
      // Release a port that did open: the pair is unusable, and the port may be wanted elsewhere.
      e.Disconnect();
      return;
    }
    const std::string volt = "VOLT " + ToBytes(FormatFixed(3, static_cast<float>(e.Definition->VoltLimit))) + "\n";
    for (int n = 1; n <= 2; ++n) {
      e.ExchangeOnLink("OUTP ON\n", n);
      e.ExchangeOnLink(volt, n);
      // Back after a lost link the supply keeps the current it has; whether it took the last
      // command before the link went is unknown, so its first reading becomes the demand.
      adoptReading_[n - 1] = e.Resuming();
      if (e.Resuming()) continue;
      e.ExchangeOnLink("CURR 0\n", n);
      // What the supply was just given: a demand from an earlier connection would have the
      // read-back shown ramping towards a current nobody asks for any more.
      e.Demand[n - 1] = 0;
    }
  }

  void SetStep(TLnz2PsuCtrl& e, int i) override {
    e.QueueCommand(i, "CURR " + ToBytes(FormatFixed(5, e.Demand[i])) + "\n");
  }

  // These supplies have no output switch the program can reach.
  void OutputStep(TLnz2PsuCtrl& e, int i, bool On) override { e.OutputOn[i] = On; }

  // The control mode is a switch on each supply's front: the operator is asked to set it. The
  // window calls this for supply 0, then 1, so one change of mode shows one box.
  void ControlStep(TLnz2PsuCtrl& e, int i, bool Local) override {
    if (i != 0) return;
    if (Local != e.Local[0]) {
      if (e.Owner) e.Owner->SetOwnerEnabled(false);
      ShowMessageDlg(QStringLiteral("Set the control switch on both supplies to ") +
                         (Local ? QStringLiteral("LOCAL") : QStringLiteral("REMOTE")),
                     mtWarning, mbOK, 0);
      if (e.Owner) e.Owner->SetOwnerEnabled(true);
    }
    e.Local[0] = e.Local[1] = Local;
  }

  bool PollStep(TLnz2PsuCtrl& e) override {
    const std::string query = (e.Definition->CtrlType & ctTrueCurrentFlag) ? "MEAS:CURR?\n" : "CURR?\n";
    for (int k = 0; k < 2; ++k) {
      const std::string reply = e.ExchangeOnLink(query, k + 1);
      if (reply.empty()) continue;  // no answer: that supply keeps its last read-back
      const std::string text = std::to_string(k) + "," + reply;
      if (e.Owner)
        if (TLnz2ResponseView* rv = e.Owner->ResponseView()) rv->ShowReply(FromBytes(text));
      e.ProcessReply(text);
    }
    return true;
  }

  // Background mode: the first line of the chunk is the supply's answer; a chunk without a line
  // end (a receive buffer that overflowed) holds no whole answer.
  void ChunkStep(TLnz2PsuCtrl& e, int k, const std::string& Chunk) override {
    const size_t lf = Chunk.find('\n');
    if (lf == std::string::npos) return;
    const std::string text = std::to_string(k) + "," + Chunk.substr(0, lf + 1);
    if (e.Owner)
      if (TLnz2ResponseView* rv = e.Owner->ResponseView()) rv->AddText(FromBytes(text));
    e.ProcessReply(text);
  }

  bool EvaluateReply(TLnz2PsuCtrl& e, const std::string& Text) override {
    const auto r = ScanReading(Text);
    if (!r) {
      e.ReportUnreadableReply(QStringLiteral("not a number"));
    } else if (r->Index == 0 || r->Index == 1) {
      e.Current[r->Index] = r->Value;
      if (adoptReading_[r->Index]) {
        e.Demand[r->Index] = r->Value;
        adoptReading_[r->Index] = false;
      }
      e.ApplyToleranceRule(r->Index);
      e.ReplyReadOk();
    }
    return true;  // the window redraws whether or not the reply could be read
  }

 private:
  bool adoptReading_[2] = {false, false};

  static void TellWhichLinkFailed(TLnz2PsuCtrl& e) {
    if (e.Resuming()) return;
    const TCtrlDef& d = *e.Definition;
    if (d.ConnectType == connEthernet) {
      AnnounceLine(e.DisplayName() + QStringLiteral(": nothing sent; Heinzinger supplies need two serial links"));
      return;
    }
    if (d.ConnectType != connSerial) return;
    QStringList failed;
    for (int k = 0; k < 2; ++k)
      if (!e.Connected[k])
        failed << QStringLiteral("PSU%1 (%2)").arg(k + 1).arg(ReadText(k == 0 ? d.COM1 : d.COM2));
    if (failed.isEmpty()) return;
    AnnounceLine(e.DisplayName() + QStringLiteral(": nothing sent, ") +
                 (failed.size() > 1 ? QStringLiteral("the ports of ") : QStringLiteral("the port of ")) +
                 failed.join(QStringLiteral(" and ")) + QStringLiteral(" did not open"));
  }
};

}  // namespace

std::unique_ptr<TLnz2Family> MakeHeinzingerFamily() { return std::make_unique<THeinzinger>(); }
