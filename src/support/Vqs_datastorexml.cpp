#include "support/Vqs_datastorexml.h"

#include "support/Vqs_msgdlg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <tinyxml2.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

constexpr int kMaxNameLength = 255;
constexpr int kMaxKeyPathLength = 253;
constexpr int kMaxKeyNames = 16;

// Element names the document can hold and read back: ASCII letters, digits, "_", "-", ".",
// not starting with a digit, "-" or ".". Anything else would make the file unreadable.
bool IsElementName(const QString& name) {
  if (name.isEmpty() || name.size() > kMaxNameLength) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name.at(i).unicode();
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

QString Underscored(QString s) { return s.replace(QLatin1Char(' '), QLatin1Char('_')); }

// The names of a key path; empty when the path is not usable.
QStringList KeyNames(const QString& keyPath) {
  if (keyPath.size() > kMaxKeyPathLength) return {};
  const QStringList names = Underscored(keyPath).split(QLatin1Char('|'), Qt::SkipEmptyParts);
  if (names.size() > kMaxKeyNames) return {};
  for (const QString& n : names)
    if (!IsElementName(n)) return {};
  return names;
}

// File text is UTF-8; a text that is not valid UTF-8 came from a program that wrote its 8-bit
// bytes as they were, and is read one byte per character.
// UTF-8 when the bytes are valid UTF-8, else one 8-bit character per byte.
QString DecodeFileBytes(QByteArrayView bytes, bool* WasUtf8 = nullptr) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = utf8.decode(bytes);
  const bool ok = !utf8.hasError();
  if (!ok) s = QString::fromLatin1(bytes.data(), bytes.size());
  if (WasUtf8) *WasUtf8 = ok;
  return s;
}

QString DecodeFileText(const char* raw) {
  if (!raw) return {};
  return DecodeFileBytes(QByteArrayView(raw, static_cast<qsizetype>(std::strlen(raw))));
}

// An 8-bit text as it goes into the file: its bytes as they are, unless they happen to form
// valid UTF-8 beyond ASCII ("\xC3\xA9"), which would read back as other characters; such a text
// is written as the UTF-8 of its 8-bit characters instead, which reads back byte for byte.
QByteArray EightBitFileText(const char* p, size_t n) {
  const QByteArray raw(p, static_cast<qsizetype>(n));
  bool utf8 = false;
  const QString asRead = DecodeFileBytes(raw, &utf8);
  if (!utf8 || asRead.size() == raw.size()) return raw;
  return QString::fromLatin1(raw).toUtf8();
}

// One Latin-1 byte per character; characters without an 8-bit form become "?".
std::string ToLatin1(const QString& s) {
  std::string out;
  out.reserve(static_cast<size_t>(s.size()));
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ++i;
    out.push_back(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?');
  }
  return out;
}

// A parsed text is a document of this store only when no text stands at its top level: the
// parser accepts stray text after the root, which would be written back in a form it refuses.
bool ParseStoreDocument(XMLDocument& doc, const char* text, size_t size) {
  if (doc.Parse(text, size) != tinyxml2::XML_SUCCESS) return false;
  for (const tinyxml2::XMLNode* n = doc.FirstChild(); n; n = n->NextSibling())
    if (n->ToText()) return false;
  return true;
}

const char* SkipSpace(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  return p;
}

// scanf-like conversions: leading white space skipped, longest valid prefix taken, success when
// at least one digit was converted. Integers wrap into their element as scanf stores them.
bool ScanSigned(const char* text, long long& v) {
  const char* p = SkipSpace(text);
  char* end = nullptr;
  errno = 0;
  v = std::strtoll(p, &end, 10);
  return end != p;
}

bool ScanHex(const char* text, unsigned long long& v) {
  const char* p = SkipSpace(text);
  char* end = nullptr;
  errno = 0;
  v = std::strtoull(p, &end, 16);
  return end != p;
}

template <typename F> bool ScanReal(const char* text, F& v) {
  const char* p = SkipSpace(text);
  if (*p == '+' && p[1] != '-' && p[1] != '+') ++p;
  const char* end = p + std::strlen(p);
  const auto r = std::from_chars(p, end, v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr != p;
}

std::string PrintReal(double v, int precision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  return std::string(buf, r.ptr);
}

std::string PrintNumber(TValueKind kind, const unsigned char* e) {
  char buf[40];
  switch (kind) {
    case vkInt32: { int32_t v; std::memcpy(&v, e, 4); std::snprintf(buf, sizeof buf, "%d", v); break; }
    case vkFloat: { float v; std::memcpy(&v, e, 4); return PrintReal(static_cast<double>(v), 15); }
    case vkDouble: { double v; std::memcpy(&v, e, 8); return PrintReal(v, 31); }
    case vkHex16: { uint16_t v; std::memcpy(&v, e, 2); std::snprintf(buf, sizeof buf, "%04X", unsigned{v}); break; }
    case vkHex32: { uint32_t v; std::memcpy(&v, e, 4); std::snprintf(buf, sizeof buf, "%08X", v); break; }
    case vkBool: return *e ? "1" : "0";
    case vkByte: std::snprintf(buf, sizeof buf, "%d", int{*e}); break;
    case vkHex64: {
      uint64_t v; std::memcpy(&v, e, 8);
      std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(v));
      break;
    }
    case vkInt16: { int16_t v; std::memcpy(&v, e, 2); std::snprintf(buf, sizeof buf, "%d", int{v}); break; }
    default: return {};
  }
  return buf;
}

bool ScanNumber(TValueKind kind, const char* text, unsigned char* e) {
  if (!text) return false;
  switch (kind) {
    case vkInt32: case vkByte: case vkInt16: {
      long long v;
      if (!ScanSigned(text, v)) return false;
      if (kind == vkInt32) { const auto x = static_cast<int32_t>(v); std::memcpy(e, &x, 4); }
      else if (kind == vkInt16) { const auto x = static_cast<int16_t>(v); std::memcpy(e, &x, 2); }
      else *e = static_cast<unsigned char>(v);
      return true;
    }
    case vkHex16: case vkHex32: case vkHex64: case vkBool: {
      unsigned long long v;
      if (!ScanHex(text, v)) return false;
      if (kind == vkHex16) { const auto x = static_cast<uint16_t>(v); std::memcpy(e, &x, 2); }
      else if (kind == vkHex32) { const auto x = static_cast<uint32_t>(v); std::memcpy(e, &x, 4); }
      else if (kind == vkHex64) { const auto x = static_cast<uint64_t>(v); std::memcpy(e, &x, 8); }
      else *e = (v == 1) ? 1 : 0;
      return true;
    }
    case vkFloat: {
      float v;
      if (!ScanReal(text, v)) return false;
      std::memcpy(e, &v, 4);
      return true;
    }
    case vkDouble: {
      double v;
      if (!ScanReal(text, v)) return false;
      std::memcpy(e, &v, 8);
      return true;
    }
    default: return false;
  }
}

int DecimalDigits(int n) {
  int d = 1;
  while (n >= 10) { n /= 10; ++d; }
  return d;
}

// The index of an array child "x" + decimal digits, or -1.
int ArrayIndex(const char* name) {
  if (!name || name[0] != 'x' || !name[1]) return -1;
  long long v = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    v = v * 10 + (*p - '0');
    if (v > 1000000000) return -1;
  }
  return static_cast<int>(v);
}

// A text's line ends as every reader of the file gets them back (a carriage return before a
// line feed is dropped, one alone becomes a line feed), so the value read back is the value
// written whatever the reader makes of a raw carriage return next to a line feed.
QByteArray ReadBackLineEnds(QByteArray text) {
  return text.replace("\r\n", "\n").replace('\r', '\n');
}

// The parser drops text made only of white space; as a CDATA section it is kept.
void SetElementText(XMLElement* e, const QByteArray& value) {
  const QByteArray text = ReadBackLineEnds(value);
  tinyxml2::XMLText* t = e->GetDocument()->NewText(text.constData());
  if (text.trimmed().isEmpty()) t->SetCData(true);
  e->InsertEndChild(t);
}

const char* const kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int ValueKindWidth(TValueKind Kind) {
  switch (Kind) {
    case vkInt32: case vkFloat: case vkHex32: return 4;
    case vkDouble: case vkHex64: return 8;
    case vkHex16: case vkInt16: case vkWideText: return 2;
    case vkText: case vkBool: case vkBlob: case vkByte: return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Base64

std::string aoBase64Encoder::Encode(const void* Data, size_t Length) {
  const auto* b = static_cast<const unsigned char*>(Data);
  std::string out;
  out.reserve((Length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= Length; i += 3) {
    const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  if (const size_t rest = Length - i; rest > 0) {
    uint32_t v = uint32_t{b[i]} << 16;
    if (rest == 2) v |= uint32_t{b[i + 1]} << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<uint8_t> aoBase64Encoder::Decode(const std::string& Text) {
  std::vector<uint8_t> out;
  if (Text.size() % 4 != 0) return out;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 0;
    return -1;
  };
  out.reserve(Text.size() / 4 * 3);
  for (size_t i = 0; i < Text.size(); i += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int x = value(Text[i + k]);
      if (x < 0) return {};  // not base64 at all: nothing is decoded
      v = (v << 6) | static_cast<uint32_t>(x);
    }
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The store

TDataStoreXml::TDataStoreXml(const QString& FileName, const QString& RootName)
    : m_fileName(FileName), m_doc(std::make_unique<XMLDocument>()) {
  const QString root = Underscored(RootName);
  m_rootValid = IsElementName(root);
  m_rootName = root.toStdString();

  const QFileInfo info(m_fileName);
  if (!info.exists()) {
    NewDocument();
    m_lastResult = WriteFile(nullptr);
    return;
  }
  QFile f(m_fileName);
  QByteArray text;
  bool readOk = info.isFile() && f.open(QIODevice::ReadOnly);
  if (readOk) {
    text = f.readAll();
    readOk = f.error() == QFileDevice::NoError;
  }
  if (readOk && text.trimmed().isEmpty()) {
    // An empty file holds nothing that could be lost.
    NewDocument();
    m_lastResult = true;
    return;
  }
  if (readOk && ParseStoreDocument(*m_doc, text.constData(), static_cast<size_t>(text.size()))) {
    m_lastResult = true;
    return;
  }
  // Unreadable: behave as empty, and keep the file until the first write moves it aside.
  m_unreadable = info.isFile();
  NewDocument();
  m_lastResult = false;
}

TDataStoreXml::~TDataStoreXml() {
  if (m_dirty) WriteFile(nullptr);
}

void TDataStoreXml::NewDocument() {
  m_children.clear();
  m_doc->Clear();
  m_doc->InsertEndChild(m_doc->NewDeclaration("xml version=\"1.0\""));
}

QByteArray TDataStoreXml::DocumentText() const {
  tinyxml2::XMLPrinter printer;
  m_doc->Print(&printer);
  return QByteArray(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

bool TDataStoreXml::SetAsideUnreadable(QString* ErrorText) {
  if (!m_unreadable) return true;
  if (QFileInfo(m_fileName).isFile()) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_fileName + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
      aside = m_fileName + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    QFile old(m_fileName);
    if (!old.rename(aside)) {
      // Never write over a file that could not be kept.
      if (ErrorText) *ErrorText = QStringLiteral("(the unreadable file could not be kept as ") + aside +
                                  QStringLiteral(": ") + old.errorString() + QLatin1Char(')');
      return false;
    }
    m_keptAs = aside;
    ShowMessageDlg(QStringLiteral("The file ") + m_fileName +
                       QStringLiteral(" could not be read. It has been kept as ") + aside +
                       QStringLiteral(" and a new file is written in its place."),
                   mtWarning, mbOK, 0);
  }
  m_unreadable = false;
  return true;
}

bool TDataStoreXml::WriteFile(QString* ErrorText) {
  if (!SetAsideUnreadable(ErrorText)) return false;
  const QByteArray text = DocumentText();
  // The file is replaced only by a text that reads back.
  XMLDocument check;
  if (!ParseStoreDocument(check, text.constData(), static_cast<size_t>(text.size()))) {
    if (ErrorText) *ErrorText = QStringLiteral("(the text to be written would not read back)");
    return false;
  }
  QSaveFile f(m_fileName);
  bool ok = f.open(QIODevice::WriteOnly);
  if (ok) ok = f.write(text) == text.size();
  if (ok) ok = f.commit();
  else f.cancelWriting();
  if (ok) m_dirty = false;
  else if (ErrorText) *ErrorText = f.errorString();
  return ok;
}

bool TDataStoreXml::Save() {
  for (;;) {
    QString error;
    m_lastResult = WriteFile(&error);
    if (m_lastResult) return true;
    const int answer = ShowMessageDlg(
        QStringLiteral("Unable to write to file ") + m_fileName + QLatin1Char(' ') + error +
            QStringLiteral(". Click 'Ignore' to carry on (and maybe lose data), 'Retry' to try again, "
                           "'Close' to terminate the program and fix the problem"),
        mtError, mbRetry | mbIgnore | mbClose, 0);
    if (answer == mrRetry) continue;
    if (answer == mrClose) {
      // Like a quit message: ends the event loops once control returns to them, without close
      // questions that could lead back here.
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return false;
  }
}

XMLElement* TDataStoreXml::FindSection(const QString& Section, bool Create) {
  if (!m_rootValid) return nullptr;
  const QString sectionName = Underscored(Section);
  if (!IsElementName(sectionName)) return nullptr;
  XMLElement* root = m_doc->FirstChildElement(m_rootName.c_str());
  if (!root) {
    if (!Create) return nullptr;
    root = m_doc->NewElement(m_rootName.c_str());
    m_doc->InsertEndChild(root);
  }
  const std::string s = sectionName.toStdString();
  XMLElement* section = root->FirstChildElement(s.c_str());
  if (!section && Create) {
    section = m_doc->NewElement(s.c_str());
    root->InsertEndChild(section);
  }
  return section;
}

XMLElement* TDataStoreXml::FindKey(const QString& Section, const QString& KeyPath, bool Create) {
  const QStringList names = KeyNames(KeyPath);
  if (names.isEmpty()) return nullptr;
  if (!IsElementName(Underscored(Section))) return nullptr;
  XMLElement* e = FindSection(Section, Create);
  for (const QString& n : names) {
    if (!e) return nullptr;
    e = ChildNamed(e, n.toStdString(), Create);
  }
  return e;
}

XMLElement* TDataStoreXml::ChildNamed(XMLElement* Parent, const std::string& Name, bool Create) {
  auto [entry, fresh] = m_children.try_emplace(Parent);
  auto& byName = entry->second;
  if (fresh)
    for (XMLElement* c = Parent->FirstChildElement(); c; c = c->NextSiblingElement()) byName.try_emplace(c->Name(), c);
  if (const auto found = byName.find(Name); found != byName.end()) return found->second;
  if (!Create) return nullptr;
  XMLElement* child = m_doc->NewElement(Name.c_str());
  Parent->InsertEndChild(child);
  byName.emplace(Name, child);
  return child;
}

void TDataStoreXml::ForgetChildren(XMLElement* Parent) {
  // Deleted elements may be handed out again at the same address: forget every entry then.
  if (Parent->FirstChildElement()) m_children.clear();
  else m_children.erase(Parent);
}

int TDataStoreXml::Transfer(bool Load, const QString& Section, const void* Defaults, TValueKind Kind,
                            int Count, void* Data, const QString& KeyPath) {
  return Load ? Read(Section, KeyPath, Defaults, Kind, Count, Data) : Write(Section, KeyPath, Kind, Count, Data);
}

int TDataStoreXml::Write(const QString& Section, const QString& KeyPath, TValueKind Kind, int Count,
                         const void* Data) {
  const int width = ValueKindWidth(Kind);
  if (width == 0 || (!Data && Count > 0)) return -1;
  if (Count < 0) Count = 0;
  XMLElement* e = FindKey(Section, KeyPath, true);
  if (!e) return -1;
  m_dirty = true;
  ForgetChildren(e);
  e->DeleteChildren();

  switch (Kind) {
    case vkText: {
      const auto* p = static_cast<const char*>(Data);
      const size_t n = Count > 0 ? strnlen(p, static_cast<size_t>(Count)) : 0;
      // The 8-bit bytes as they are, one per character, as the other platform writes them, so
      // "D\xFCse" reads the same there; DecodeFileText still takes UTF-8 from earlier builds.
      if (n > 0) SetElementText(e, EightBitFileText(p, n));
      return static_cast<int>(n);
    }
    case vkWideText: {
      const auto* p = static_cast<const char16_t*>(Data);
      size_t n = 0;
      while (n < static_cast<size_t>(Count) && p[n]) ++n;
      if (n > 0) SetElementText(e, QString::fromUtf16(p, static_cast<qsizetype>(n)).toUtf8());
      return static_cast<int>(n);
    }
    case vkBlob: {
      if (Count > 0) e->SetText(aoBase64Encoder::Encode(Data, static_cast<size_t>(Count)).c_str());
      return Count;
    }
    default: break;
  }

  const auto* bytes = static_cast<const unsigned char*>(Data);
  if (Count == 1) {
    e->SetText(PrintNumber(Kind, bytes).c_str());
    return 1;
  }
  const int digits = DecimalDigits(Count);
  for (int i = 0; i < Count; ++i) {
    const QString name = QStringLiteral("x") + QStringLiteral("%1").arg(i, digits, 10, QLatin1Char('0'));
    XMLElement* x = m_doc->NewElement(name.toLatin1().constData());
    x->SetText(PrintNumber(Kind, bytes + static_cast<size_t>(i) * width).c_str());
    e->InsertEndChild(x);
  }
  return Count;
}

int TDataStoreXml::Read(const QString& Section, const QString& KeyPath, const void* Defaults, TValueKind Kind,
                        int Count, void* Data) {
  const int width = ValueKindWidth(Kind);
  if (width == 0 || (!Data && Count > 0)) return -1;
  if (Count < 0) Count = 0;
  const size_t bytes = static_cast<size_t>(Count) * static_cast<size_t>(width);
  if (bytes) std::memset(Data, 0, bytes);

  const XMLElement* e = FindKey(Section, KeyPath, false);
  if (!e) return -1;

  int result = 0;
  auto* out = static_cast<unsigned char*>(Data);
  switch (Kind) {
    case vkText: {
      if (Count > 0 && e->GetText()) {
        const std::string s = ToLatin1(DecodeFileText(e->GetText()));
        const size_t n = std::min(s.size(), static_cast<size_t>(Count - 1));
        std::memcpy(out, s.data(), n);
        result = static_cast<int>(n);
      }
      break;
    }
    case vkWideText: {
      if (Count > 0 && e->GetText()) {
        const QString s = DecodeFileText(e->GetText());
        qsizetype n = std::min<qsizetype>(s.size(), Count - 1);
        if (n > 0 && n < s.size() && s.at(n - 1).isHighSurrogate()) --n;  // keep pairs whole
        std::memcpy(out, s.utf16(), static_cast<size_t>(n) * 2);
        result = static_cast<int>(n);
      }
      break;
    }
    case vkBlob: {
      if (e->GetText()) {
        const std::vector<uint8_t> b = aoBase64Encoder::Decode(e->GetText());
        const size_t n = std::min(b.size(), static_cast<size_t>(Count));
        if (n) std::memcpy(out, b.data(), n);
        result = static_cast<int>(n);
      }
      break;
    }
    default: {
      if (Count == 1) {
        result = ScanNumber(Kind, e->GetText(), out) ? 1 : 0;
      } else if (Count >= 2) {
        // Array children "x" + index; other children are ignored, a repeated index counts once.
        std::set<int> seen;
        for (const XMLElement* x = e->FirstChildElement(); x; x = x->NextSiblingElement()) {
          const int i = ArrayIndex(x->Name());
          if (i < 0 || i >= Count) continue;
          if (ScanNumber(Kind, x->GetText(), out + static_cast<size_t>(i) * width)) seen.insert(i);
        }
        result = static_cast<int>(seen.size());
      }
      break;
    }
  }

  if (result == 0 && Defaults && Count > 0) {
    if (Kind == vkText) {
      // A default text is copied up to its terminator, so a short literal is never over-read.
      const auto* d = static_cast<const char*>(Defaults);
      std::memcpy(out, d, strnlen(d, static_cast<size_t>(Count - 1)));
    } else if (Kind == vkWideText) {
      const auto* d = static_cast<const char16_t*>(Defaults);
      size_t n = 0;
      while (n + 1 < static_cast<size_t>(Count) && d[n]) ++n;
      std::memcpy(out, d, n * 2);
    } else {
      std::memcpy(Data, Defaults, bytes);
    }
    return Count;
  }
  return result;
}
