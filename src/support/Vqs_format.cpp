/*
 * Formats and parses numbers with printf/scanf conversions, each wrapped in a scope that switches
 * the calling thread to the "C" locale and back afterwards. Formatting builds a printf pattern
 * from the clamped precision and prints into a fixed buffer. Parsing scans free text for runs of
 * the kind's characters and converts each run. The byte helpers map each character to its low 8
 * bits, and each byte back to a Latin-1 character.
 */
#include "support/Vqs_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <locale.h>

namespace {
// snprintf/sscanf follow LC_NUMERIC, and QCoreApplication sets every category from the
// environment (setlocale(LC_ALL, "")): under a German locale "%.3lf" would give "1,500" and
// "1.25" would read as 1. Each conversion runs in the "C" locale, for this thread only.
class TCLocaleScope {
 public:
  TCLocaleScope() {
    // The "C" locale object is made once per process and reused; if newlocale fails, the scope
    // switches nothing and conversions follow the current locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale returns the thread's previous locale, which the destructor restores; a null
    // previous_ means nothing was switched.
    previous_ = c ? uselocale(c) : static_cast<locale_t>(nullptr);
  }
  ~TCLocaleScope() {
    if (previous_) uselocale(previous_);
  }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

 private:
  locale_t previous_;
};

// Beyond these the output would only be padding; the limits keep every result in its buffer.
constexpr int kMaxDecimals = 100;   // sign + 309 integer digits + point + 100 decimals < 512
constexpr int kMaxMinDigits = 100;
}  // namespace

QString FormatFixed(int Decimals, double Value) {
  TCLocaleScope cLocale;
  char pattern[32];
  // The pattern is built at run time: Decimals 3 gives "%.3lf", so 1.5 prints as "1.500". Negative
  // Decimals clamp to 0.
  std::snprintf(pattern, sizeof pattern, "%%.%dlf", std::clamp(Decimals, 0, kMaxDecimals));
  char out[512] = {};
  // A negative result means snprintf failed; an empty text is returned rather than a partial
  // buffer.
  if (std::snprintf(out, sizeof out, pattern, Value) < 0) return QString();
  return QString::fromLatin1(out);
}

QString FormatFixed(int Decimals, float Value) { return FormatFixed(Decimals, static_cast<double>(Value)); }

QString FormatIntDigits(int Value, int MinDigits) {
  MinDigits = std::clamp(MinDigits, 0, kMaxMinDigits);
  TCLocaleScope cLocale;
  char out[128] = {};
  int n;
  if (MinDigits == 0) {
    n = std::snprintf(out, sizeof out, "%d", Value);
  } else {
    char pattern[32];
    // The precision of %d sets the minimum digit count and pads with zeros: MinDigits 4 gives
    // "%.04d", so 7 prints "0007" and -7 prints "-0007".
    std::snprintf(pattern, sizeof pattern, "%%.0%dd", MinDigits);
    n = std::snprintf(out, sizeof out, pattern, Value);
  }
  if (n < 0) return QString();
  return QString::fromLatin1(out);
}

QString IntToText(int Value) { return QString::number(Value); }
QString UIntToText(uint32_t Value) { return QString::number(Value); }
QString UShortToText(uint16_t Value) { return QString::number(Value); }
// The char is widened through uchar, so bytes from 128 up become Latin-1 characters instead of
// negative code points.
QString CharToText(char Value) { return QString(QChar(static_cast<uchar>(Value))); }

int ParseNumbers(const QString& Text, TParseKind Kind, void* Out, int MaxCount) {
  if (Text.isEmpty() || MaxCount <= 0 || !Out) return 0;
  TCLocaleScope cLocale;
  // Each kind's alphabet is the digits plus signs for integers, plus a-f in either case for hex,
  // or plus point, signs and exponent letters for reals.
  const char* extra = Kind == TParseKind::SignedInt ? "-+" : Kind == TParseKind::Hex ? "abcdefABCDEF" : ".+-eE";
  auto inAlphabet = [extra](QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return true;
    // Only ASCII can match, and the zero check keeps strchr from matching the terminator of extra.
    return u < 128 && u != 0 && std::strchr(extra, static_cast<char>(u)) != nullptr;
  };
  int count = 0;
  qsizetype p = 0;
  const qsizetype n = Text.size();
  while (p < n && count < MaxCount) {
    while (p < n && !inAlphabet(Text.at(p))) ++p;
    if (p >= n) break;
    qsizetype e = p;
    while (e < n && inAlphabet(Text.at(e))) ++e;
    // A token is at most 127 characters; the rest of a longer run is ignored like any tail.
    const std::string token = Text.mid(p, std::min<qsizetype>(e - p, 127)).toLatin1().toStdString();
    switch (Kind) {
      case TParseKind::SignedInt: {
        int v;
        // A run such as "--5" fails %d and is skipped without using a slot; "12-3" converts to 12,
        // and the rest of that run is lost.
        if (std::sscanf(token.c_str(), "%d", &v) == 1) static_cast<int*>(Out)[count++] = v;
        break;
      }
      case TParseKind::Hex: {
        unsigned v;
        // The unsigned result is cast to int, so "FFFFFFFF" is stored as -1.
        if (std::sscanf(token.c_str(), "%X", &v) == 1) static_cast<int*>(Out)[count++] = static_cast<int>(v);
        break;
      }
      case TParseKind::Real: {
        double v;
        if (std::sscanf(token.c_str(), "%lf", &v) == 1) static_cast<double*>(Out)[count++] = v;
        break;
      }
    }
    p = e + 1;  // the character that ended the token is never a token character
  }
  return count;
}

int ParseInts(const QString& Text, int* Out, int MaxCount) { return ParseNumbers(Text, TParseKind::SignedInt, Out, MaxCount); }
int ParseHex(const QString& Text, int* Out, int MaxCount) { return ParseNumbers(Text, TParseKind::Hex, Out, MaxCount); }
int ParseDoubles(const QString& Text, double* Out, int MaxCount) { return ParseNumbers(Text, TParseKind::Real, Out, MaxCount); }

int TextToBytes(char* Buffer, const QString& Text, int Capacity) {
  if (Capacity > 0) std::memset(Buffer, 0, static_cast<size_t>(Capacity));
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) Buffer[i] = static_cast<char>(Text.at(i).unicode() & 0xFF);
  Buffer[n] = 0;
  // The length stops at the first zero byte, so a character whose low byte is zero (U+0000,
  // U+0100) shortens the reported length.
  return static_cast<int>(std::strlen(Buffer));
}

QString FromBytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) {
  std::string out(static_cast<size_t>(text.size()), '\0');
  // Characters above U+00FF keep only their low byte (U+20AC becomes 0xAC), and FromBytes does not
  // restore them.
  for (qsizetype i = 0; i < text.size(); ++i) out[static_cast<size_t>(i)] = static_cast<char>(text.at(i).unicode() & 0xFF);
  return out;
}
