// The XML store on a file of any content: every kind of value is read (single values and
// arrays), written back under new keys and saved; the saved file must read back as the store
// wrote it, with the same values.
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "support/Vqs_datastorexml.h"

namespace {

constexpr TValueKind kKinds[] = {vkInt32, vkFloat, vkDouble, vkHex16, vkHex32, vkText,
                                 vkBool,  vkBlob,  vkByte,   vkWideText, vkHex64, vkInt16};

// A text up to its terminator, with its line ends as XML reads them back: a carriage return
// (only a character reference can put one into a value) becomes a line feed.
template <class C>
std::basic_string<C> AsReadBack(const std::vector<uint8_t>& bytes) {
  std::basic_string<C> s(reinterpret_cast<const C*>(bytes.data()), bytes.size() / sizeof(C));
  s = s.substr(0, s.find(C(0)));
  std::basic_string<C> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == C('\r') && i + 1 < s.size() && s[i + 1] == C('\n')) continue;
    out += s[i] == C('\r') ? C('\n') : s[i];
  }
  return out;
}

bool SameValues(TValueKind k, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int count) {
  if (a.size() != b.size()) return false;
  if (k == vkText) return AsReadBack<char>(a) == AsReadBack<char>(b);
  if (k == vkWideText) return AsReadBack<char16_t>(a) == AsReadBack<char16_t>(b);
  for (int i = 0; i < count; ++i) {
    if (k == vkFloat) {
      float x, y;
      std::memcpy(&x, a.data() + i * 4, 4);
      std::memcpy(&y, b.data() + i * 4, 4);
      if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
    } else if (k == vkDouble) {
      double x, y;
      std::memcpy(&x, a.data() + i * 8, 8);
      std::memcpy(&y, b.data() + i * 8, 8);
      if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
    }
  }
  if (k == vkFloat || k == vkDouble) return true;
  return a == b;
}

struct TValue {
  TValueKind Kind;
  int Count;
  QString Key;
  std::vector<uint8_t> Data;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInitApp(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString file = FuzzWriteFile("store.xml", Data, Size);
  std::vector<TValue> values;
  {
    TDataStoreXml store(file, "Data");
    for (TValueKind k : kKinds) {
      for (int count : {1, 3}) {
        const bool text = k == vkText || k == vkWideText;
        const int n = text ? count * 8 : count;
        TValue v{k, n, QString("%1%2").arg(count == 1 ? "v" : "a").arg(int(k)), {}};
        v.Data.assign(static_cast<size_t>(n * ValueKindWidth(k)), 0xA5);
        store.Read("S", "K|" + v.Key, nullptr, k, n, v.Data.data());
        values.push_back(std::move(v));
      }
    }
    for (const TValue& v : values) store.Write("S", "RT|" + v.Key, v.Kind, v.Count, v.Data.data());
    store.Save();
    FUZZ_CHECK(store.LastResult(), "the scratch file is writable");
  }
  TDataStoreXml again(file, "Data");
  FUZZ_CHECK(!again.FileWasUnreadable(), "a saved file reads back");
  for (const TValue& v : values) {
    std::vector<uint8_t> got(v.Data.size(), 0x5A);
    again.Read("S", "RT|" + v.Key, nullptr, v.Kind, v.Count, got.data());
    FUZZ_CHECK(SameValues(v.Kind, v.Data, got, v.Count), qPrintable("value reads back: " + v.Key));
  }
  return 0;
}
