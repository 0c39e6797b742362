/*
 * Writes one CSV file per local day for a controller's output samples and reads such lines back.
 * Record asks WorthALine whether a sample differs enough from the last one written, opens the
 * day's file through OpenFor when the date changes, and appends FormatLine's text. last_ and
 * haveLast_ hold what the next decision compares against, and error_ holds the text of the last
 * failure. OpenFor creates the folder, cuts off a partial last line and writes the header into an
 * empty file. ParseLine reads FormatLine's layout back with small readers that share a cursor.
 */
#include "trend/Lnz2_outputlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The number of CSV columns, matching the ten names of HeaderLine; it is only checked by
// ParseLine's static_assert.
constexpr int kFields = 10;

// Local time of a sample: "2026-12-12T21:03:04.123".
QByteArray IsoLocal(int64_t Ms) {
  // Uses the machine's local time with milliseconds and no zone suffix, so ReadTime reads it back
  // in the same local zone.
  return QDateTime::fromMSecsSinceEpoch(Ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
}

// "." as decimal point whatever the locale: printf in the C locale would follow LC_NUMERIC.
QByteArray Amps(double A) {
  // Non-finite values are written as zero because ReadAmps cannot read NaN or infinity; for
  // example, 1.5 is written as "1.5000".
  if (!std::isfinite(A)) return QByteArrayLiteral("0.0000");
  return QByteArray::number(A, 'f', 4);
}

// Local midnight-based hour starts, cached: converting each time stamp through the time zone
// rules would make reading a day's file slow.
int64_t LocalHourStartMs(int Y, int M, int D, int H) {
  static thread_local int64_t cacheKey = -1, cacheValue = 0;
  // Packs the date and hour into one key. Each multiplier exceeds the field range (month up to 12,
  // day up to 31, hour up to 23), so different hours get different keys.
  const int64_t key = ((int64_t(Y) * 13 + M) * 32 + D) * 25 + H;
  if (key == cacheKey) return cacheValue;
  const QDateTime t(QDate(Y, M, D), QTime(H, 0));
  // Returns INT64_MIN for a date QDate rejects, such as day 31 of a 30-day month, and leaves the
  // cache unchanged.
  if (!t.isValid()) return INT64_MIN;
  cacheKey = key;
  cacheValue = t.toMSecsSinceEpoch();
  return cacheValue;
}

// Reads exactly Digits decimal digits. On failure p has already moved past the digits read, but
// the caller then rejects the whole line.
bool ReadUInt(const char*& p, const char* end, int Digits, int& Out) {
  Out = 0;
  for (int k = 0; k < Digits; ++k, ++p) {
    if (p >= end || *p < '0' || *p > '9') return false;
    Out = Out * 10 + (*p - '0');
  }
  return true;
}

bool Expect(const char*& p, const char* end, char c) {
  if (p >= end || *p != c) return false;
  ++p;
  return true;
}

bool ReadTime(const char*& p, const char* end, int64_t& Ms) {
  int y, mo, d, h, mi, s, ms;
  if (!ReadUInt(p, end, 4, y) || !Expect(p, end, '-') || !ReadUInt(p, end, 2, mo) || !Expect(p, end, '-') ||
      !ReadUInt(p, end, 2, d) || !Expect(p, end, 'T') || !ReadUInt(p, end, 2, h) || !Expect(p, end, ':') ||
      !ReadUInt(p, end, 2, mi) || !Expect(p, end, ':') || !ReadUInt(p, end, 2, s) || !Expect(p, end, '.') ||
      !ReadUInt(p, end, 3, ms))
    return false;
  // Seconds may reach 60 for a leap second. Days beyond a month's length are left for
  // LocalHourStartMs to reject.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  const int64_t hour = LocalHourStartMs(y, mo, d, h);
  if (hour == INT64_MIN) return false;
  // For a time of 21:03:04.123, this adds (3 * 60 + 4) * 1000 + 123 = 184123 ms to the start of
  // hour 21.
  Ms = hour + (int64_t(mi) * 60 + s) * 1000 + ms;
  return true;
}

// Reads an optional sign, up to 12 integer digits and any fractional digits. Fraction digits below
// 1e-12 are consumed but ignored; for example, "1.2500" gives 1.25.
bool ReadAmps(const char*& p, const char* end, double& Out) {
  // strtod would follow LC_NUMERIC; the file always has ".".
  const char* q = p;
  bool neg = false;
  if (q < end && (*q == '-' || *q == '+')) neg = (*q++ == '-');
  double v = 0;
  int digits = 0;
  while (q < end && *q >= '0' && *q <= '9' && digits < 12) v = v * 10 + (*q++ - '0'), ++digits;
  if (q < end && *q == '.') {
    ++q;
    double scale = 0.1;
    while (q < end && *q >= '0' && *q <= '9') {
      if (scale > 1e-12) v += (*q - '0') * scale;
      scale *= 0.1;
      ++q;
      ++digits;
    }
  }
  // Needs at least one digit in either part, so "-" or "." alone fails and p stays where it was.
  if (digits == 0) return false;
  Out = neg ? -v : v;
  p = q;
  return true;
}

bool ReadFlag(const char*& p, const char* end, bool& Out) {
  // Only the single characters '0' and '1' are accepted.
  if (p >= end || (*p != '0' && *p != '1')) return false;
  Out = *p++ == '1';
  return true;
}

}  // namespace

QString SafeFileStem(const QString& Name) {
  QString s;
  s.reserve(Name.size());
  for (const QChar c : Name) {
    const ushort u = c.unicode();
    const bool bad = u < 32 || u == 127 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|';
    s += bad ? QChar('_') : c;
  }
  s.replace(QStringLiteral(".."), QStringLiteral("__"));
  if (s.isEmpty() || s.startsWith('.')) s.prepend('_');
  return s;
}

TLnz2OutputLog::TLnz2OutputLog(const QString& Folder, const QString& ControllerName)
    : folder_(Folder), fileStem_(SafeFileStem(ControllerName)) {
  // A non-empty folder always ends in '/', so FileFor can append the file name directly.
  if (!folder_.isEmpty() && !folder_.endsWith('/')) folder_ += '/';
}

TLnz2OutputLog::~TLnz2OutputLog() = default;

QString TLnz2OutputLog::FileFor(const QDate& Day) const {
  // Gives folder + "yyyyMMdd_" + stem + ".csv", one file per local day and controller.
  return folder_ + Day.toString(QStringLiteral("yyyyMMdd")) + '_' + fileStem_ + QStringLiteral(".csv");
}

QByteArray TLnz2OutputLog::HeaderLine() {
  return QByteArrayLiteral(
      "Time,Connected,Current1 (A),Demand1 (A),Current2 (A),Demand2 (A),Output1,Output2,Local1,Local2");
}

QByteArray TLnz2OutputLog::FormatLine(const TLnz2OutputSample& S) {
  QByteArray line = IsoLocal(S.TimeMs);
  line.reserve(96);
  // The literal writes the commas on both sides of the Connected flag.
  line += S.Connected ? ",1," : ",0,";
  line += Amps(S.Current[0]) + ',' + Amps(S.Demand[0]) + ',' + Amps(S.Current[1]) + ',' + Amps(S.Demand[1]);
  for (bool f : {S.OutputOn[0], S.OutputOn[1], S.Local[0], S.Local[1]}) line += f ? ",1" : ",0";
  return line;
}

bool TLnz2OutputLog::ParseLine(const char* Begin, const char* End, TLnz2OutputSample& Out) {
  while (End > Begin && (End[-1] == '\r' || End[-1] == '\n')) --End;
  const char* p = Begin;
  TLnz2OutputSample s;
  if (!ReadTime(p, End, s.TimeMs) || !Expect(p, End, ',') || !ReadFlag(p, End, s.Connected)) return false;
  double* amps[4] = {&s.Current[0], &s.Demand[0], &s.Current[1], &s.Demand[1]};
  for (double* a : amps)
    if (!Expect(p, End, ',') || !ReadAmps(p, End, *a)) return false;
  bool* flags[4] = {&s.OutputOn[0], &s.OutputOn[1], &s.Local[0], &s.Local[1]};
  for (bool* f : flags)
    if (!Expect(p, End, ',') || !ReadFlag(p, End, *f)) return false;
  // Any text after the tenth field rejects the line, and Out is written only on success.
  if (p != End) return false;
  Out = s;
  static_assert(kFields == 10);
  return true;
}

// Cuts the file back to just after its last '\n', so a line left half written by an interrupted
// write is dropped. A missing or empty file needs nothing. The search reads 4096-byte blocks
// backwards from the end. For example, with a size of 10000 and the last newline at offset 9000,
// the first block starts at 5904, the newline is found at index 3096 and 9001 bytes are kept.
bool TLnz2OutputLog::RepairCutLastLine(const QString& Path) {
  QFile f(Path);
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadWrite)) return false;
  const qint64 size = f.size();
  if (size == 0) return true;
  // Look back in blocks for the last line end.
  qint64 pos = size;
  const qint64 block = 4096;
  while (pos > 0) {
    const qint64 start = pos > block ? pos - block : 0;
    f.seek(start);
    const QByteArray chunk = f.read(pos - start);
    const int nl = chunk.lastIndexOf('\n');
    if (nl >= 0) {
      const qint64 keep = start + nl + 1;
      // A file that already ends in '\n' is left untouched.
      return keep == size || f.resize(keep);
    }
    pos = start;
  }
  // With no newline at all, the whole file is one partial line and is emptied, so OpenFor writes a
  // fresh header.
  return f.resize(0);
}

// The first sample is written only when connected, and a change in connection is always written.
// While disconnected nothing else is written. While connected, a line is written once KeepAliveMs
// has passed since the last one, when any current or demand moves by more than ChangeThreshold, or
// when any output or local flag changes.
bool TLnz2OutputLog::WorthALine(const TLnz2OutputSample& S) const {
  if (!haveLast_) return S.Connected;
  if (S.Connected != last_.Connected) return true;
  if (!S.Connected) return false;
  if (S.TimeMs - last_.TimeMs >= KeepAliveMs) return true;
  for (int i = 0; i < 2; ++i) {
    if (std::fabs(S.Current[i] - last_.Current[i]) > ChangeThreshold) return true;
    if (std::fabs(S.Demand[i] - last_.Demand[i]) > ChangeThreshold) return true;
    if (S.OutputOn[i] != last_.OutputOn[i] || S.Local[i] != last_.Local[i]) return true;
  }
  return false;
}

bool TLnz2OutputLog::OpenFor(const QDate& Day) {
  // The old file is closed and day_ cleared first, so after a failure no file is open and the next
  // Record tries OpenFor again.
  file_.reset();
  day_ = QDate();
  const QString path = FileFor(Day);
  if (!QDir().mkpath(folder_)) {
    error_ = QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder_));
    return false;
  }
  if (!RepairCutLastLine(path)) {
    error_ = QStringLiteral("cannot repair %1").arg(QDir::toNativeSeparators(path));
    return false;
  }
  auto f = std::make_unique<QFile>(path);
  if (!f->open(QIODevice::WriteOnly | QIODevice::Append)) {
    error_ = QStringLiteral("cannot open %1: %2").arg(QDir::toNativeSeparators(path), f->errorString());
    return false;
  }
  // The header goes only into an empty file, so reopening an existing day's file appends no second
  // header.
  if (f->size() == 0 && f->write(HeaderLine() + "\r\n") < 0) {
    error_ = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), f->errorString());
    return false;
  }
  file_ = std::move(f);
  day_ = Day;
  return true;
}

bool TLnz2OutputLog::Record(const TLnz2OutputSample& S, bool* Written) {
  if (Written) *Written = false;
  const QDate day = QDateTime::fromMSecsSinceEpoch(S.TimeMs).date();
  // A connected sample on a new date is written even when unchanged, so each day's file begins
  // with the present state.
  const bool newDay = S.Connected && file_ && day != day_;
  if (!newDay && !WorthALine(S)) return true;
  // This also reopens the file after a failed write has reset file_.
  if (!file_ || day != day_) {
    // A new day starts a new file, and that file begins with the present state.
    if (!OpenFor(day)) return false;
  }
  const QByteArray line = FormatLine(S) + "\r\n";
  // A short write or a failed flush closes the file. The next OpenFor then cuts any partial line
  // before writing again.
  if (file_->write(line) != line.size() || !file_->flush()) {
    error_ = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(file_->fileName()), file_->errorString());
    file_.reset();
    return false;
  }
  // last_ changes only after a successful write, so later comparisons are against what the file
  // holds.
  last_ = S;
  haveLast_ = true;
  error_.clear();
  if (Written) *Written = true;
  return true;
}
