// The XML data store: layout of the file, the twelve value kinds, the edges of reading, saving
// into a folder that cannot be written, and a configuration file spoilt by a hand-edit.
#include "support/Vqs_datastorexml.h"
#include "support/Vqs_msgdlg.h"

#include "common/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>

namespace {

// Answers the expected boxes in order and fails the test on any other box.
class TExpectedBoxes {
 public:
  // Kind and TextPart are checked against the box actually shown, and Answer is returned as the
  // button pressed.
  struct Box { TMsgDlgType Kind; QString TextPart; int Answer; };
  explicit TExpectedBoxes(std::initializer_list<Box> boxes) : m_expected(boxes) {
    // The previous responder is kept so the destructor can put it back. Every box shown during
    // this object's life is recorded in m_seen.
    m_previous = SetMessageResponder([this](const TMessageRequest& r) {
      m_seen.push_back(r);
      // Any box beyond the scripted ones fails the test and is answered with Cancel.
      if (m_expected.empty()) {
        ADD_FAILURE() << "unexpected box: " << r.Text.toStdString();
        return int(mrCancel);
      }
      const Box b = m_expected.front();
      m_expected.pop_front();
      EXPECT_EQ(r.Kind, b.Kind) << r.Text.toStdString();
      // Only a substring is matched, so scripts quote just a distinctive part of the text.
      EXPECT_TRUE(r.Text.contains(b.TextPart)) << r.Text.toStdString();
      return b.Answer;
    });
  }
  // The old responder is restored first, so later boxes never reach this script. Expectations
  // still queued at this point fail the test.
  ~TExpectedBoxes() {
    SetMessageResponder(m_previous);
    EXPECT_TRUE(m_expected.empty()) << m_expected.size() << " expected box(es) never shown";
  }
  const std::vector<TMessageRequest>& Seen() const { return m_seen; }

 private:
  std::deque<Box> m_expected;
  std::vector<TMessageRequest> m_seen;
  TMessageResponder m_previous;
};

QByteArray FileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper returns from the helper only. The calling test carries on with
// whatever file exists.
void PutFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// A store file holding Data|S|<key> with the given inner XML.
QString FileWithValue(const QString& folder, const QByteArray& valueXml) {
  // Wraps the given XML under root Data and section S, so tests read it with section "S" and the
  // inner element names as keys.
  const QString path = folder + "/hand.pscx";
  PutFile(path, "<?xml version=\"1.0\"?>\n<Data>\n<S>\n" + valueXml + "\n</S>\n</Data>\n");
  return path;
}

}  // namespace

// A new store writes only the declaration at construction. Save writes the keys in first-write
// order with four-space indents. Spaces in names become underscores ("LENZO2 1" becomes LENZO2_1),
// and arrays are written as x0 and x1 children.
TEST(DataStoreXml, NewFileHasOnlyTheDeclarationAndKeysAppearInWriteOrder) {
  const QString dir = MakeTestFolder("layout");
  const QString path = dir + "/Psu2Config.pscx";
  {
    TDataStoreXml store(path, "Data");
    EXPECT_TRUE(store.LastResult());
    EXPECT_EQ(FileText(path).toStdString(), "<?xml version=\"1.0\"?>");

    int32_t count = 1;
    int32_t baud[2] = {9600, 19200};
    double iMax = 99.998;
    char descr[256] = "New controller";
    // The return value is the number of values written: 1 for a single int, 2 for the BaudRate
    // pair.
    EXPECT_EQ(store.Write("LENZO2 1", "Controllers|Count", vkInt32, 1, &count), 1);
    EXPECT_EQ(store.Write("LENZO2 1", "Controllers|Ctrl000|BaudRate", vkInt32, 2, baud), 2);
    EXPECT_EQ(store.Write("LENZO2 1", "Controllers|Ctrl000|iMax", vkDouble, 1, &iMax), 1);
    // A text write returns the text length, 14, not the 256 bytes of room.
    EXPECT_EQ(store.Write("LENZO2 1", "Controllers|Ctrl000|Long Descr", vkText, 256, descr), 14);
    EXPECT_TRUE(store.Save());
  }
  EXPECT_EQ(FileText(path).toStdString(),
            "<?xml version=\"1.0\"?>\n"
            "<Data>\n"
            "    <LENZO2_1>\n"
            "        <Controllers>\n"
            "            <Count>1</Count>\n"
            "            <Ctrl000>\n"
            "                <BaudRate>\n"
            "                    <x0>9600</x0>\n"
            "                    <x1>19200</x1>\n"
            "                </BaudRate>\n"
            "                <iMax>99.99800000000000466116034658626</iMax>\n"
            "                <Long_Descr>New controller</Long_Descr>\n"
            "            </Ctrl000>\n"
            "        </Controllers>\n"
            "    </LENZO2_1>\n"
            "</Data>\n");
  // Only the target file remains after Save, so nothing written along the way is left beside it.
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files) == QStringList{"Psu2Config.pscx"}) << "no temporary file left";
}

// Writes one key of each kind, checks each printed form in the saved file, then reloads and
// compares every value byte for byte.
TEST(DataStoreXml, EveryKindIsPrintedInItsFormatAndReadBack) {
  const QString path = MakeTestFolder("kinds") + "/kinds.xml";
  int32_t i32 = -123456;
  float f = 0.1f;
  double d = 5.0, dPrecise = 99.998, dSmall = -1.5e-300;
  uint16_t h16 = 0x12;
  uint32_t h32 = 0xFFFF;
  char text[32] = "R&D <QX> \"1\" caf\xE9";
  bool flag = true;
  uint8_t blob[5] = {0, 1, 0xFE, 0xFF, 'A'};
  uint8_t byte = 200;
  char16_t wide[64] = u"/home/op/Установки/d\u00FC.ps2";
  uint64_t h64 = 0x0123456789ABCDEFull;
  int16_t i16 = -2;
  // printed is a substring expected in the file. For the wide text it is only a leading part of
  // the path.
  struct Case { const char* key; TValueKind kind; int count; void* data; const char* printed; };
  const Case cases[] = {
      {"i32", vkInt32, 1, &i32, "<i32>-123456</i32>"},
      {"f", vkFloat, 1, &f, "<f>0.100000001490116</f>"},
      {"d", vkDouble, 1, &d, "<d>5</d>"},
      {"dPrecise", vkDouble, 1, &dPrecise, "<dPrecise>99.99800000000000466116034658626</dPrecise>"},
      {"dSmall", vkDouble, 1, &dSmall, "<dSmall>-1.500000000000000120479098337394e-300</dSmall>"},
      {"h16", vkHex16, 1, &h16, "<h16>0012</h16>"},
      {"h32", vkHex32, 1, &h32, "<h32>0000FFFF</h32>"},
      // 8-bit texts are written as their bytes, as the other platform writes them.
      {"text", vkText, 32, text, "<text>R&amp;D &lt;QX&gt; \"1\" caf\xE9</text>"},
      {"flag", vkBool, 1, &flag, "<flag>1</flag>"},
      {"blob", vkBlob, 5, blob, "<blob>AAH+/0E=</blob>"},
      {"byte", vkByte, 1, &byte, "<byte>200</byte>"},
      {"wide", vkWideText, 64, wide, "/home/op/\xD0\xA3"},
      {"h64", vkHex64, 1, &h64, "<h64>0123456789ABCDEF</h64>"},
      {"i16", vkInt16, 1, &i16, "<i16>-2</i16>"},
  };
  {
    TDataStoreXml store(path, "Data");
    for (const Case& c : cases) store.Write("S", c.key, c.kind, c.count, c.data);
    ASSERT_TRUE(store.Save());
  }
  const QByteArray file = FileText(path);
  for (const Case& c : cases) EXPECT_TRUE(file.contains(c.printed)) << c.printed << "\n" << file.toStdString();

  TDataStoreXml store(path, "Data");
  ASSERT_TRUE(store.LastResult());
  for (const Case& c : cases) {
    const int width = ValueKindWidth(c.kind);
    // The buffer has 8 spare bytes filled with 0xAA. Only the first count × width bytes are
    // compared.
    std::vector<unsigned char> back(static_cast<size_t>(c.count * width) + 8, 0xAA);
    const int n = store.Read("S", c.key, nullptr, c.kind, c.count, back.data());
    EXPECT_EQ(std::memcmp(back.data(), c.data, static_cast<size_t>(c.count * width)), 0) << c.key;
    // Text kinds return the length of the string read, and every other kind returns count.
    const int expectedN = c.kind == vkText ? int(std::strlen(text))
                          : c.kind == vkWideText ? int(std::char_traits<char16_t>::length(wide))
                                                 : c.count;
    EXPECT_EQ(n, expectedN) << c.key;
  }
}

// Child names are x plus the index, zero-padded to the digit count of count. A count of 2 gives x0
// and x1, 10 gives x00 to x09, and 100 gives x000 to x099.
TEST(DataStoreXml, ArraysUseChildrenNamedAfterTheirIndexPaddedToTheCountsDigits) {
  const QString path = MakeTestFolder("arrays") + "/a.xml";
  TDataStoreXml store(path, "Data");
  int32_t two[2] = {500, 5000};
  std::vector<int32_t> ten(10), hundred(100);
  for (int i = 0; i < 100; ++i) hundred[size_t(i)] = i * 3;
  for (int i = 0; i < 10; ++i) ten[size_t(i)] = -i;
  store.Write("S", "PollDelay", vkInt32, 2, two);
  store.Write("S", "Ten", vkInt32, 10, ten.data());
  store.Write("S", "Hundred", vkInt32, 100, hundred.data());
  const QByteArray doc = store.DocumentText();
  EXPECT_TRUE(doc.contains("<x0>500</x0>") && doc.contains("<x1>5000</x1>"));
  EXPECT_TRUE(doc.contains("<x00>0</x00>") && doc.contains("<x09>-9</x09>"));
  // Index 99 holds 99 × 3 = 297.
  EXPECT_TRUE(doc.contains("<x000>0</x000>") && doc.contains("<x099>297</x099>"));

  int32_t back[2] = {7, 7};
  EXPECT_EQ(store.Read("S", "PollDelay", nullptr, vkInt32, 2, back), 2);
  EXPECT_EQ(back[0], 500);
  EXPECT_EQ(back[1], 5000);
  std::vector<int32_t> hback(100);
  EXPECT_EQ(store.Read("S", "Hundred", nullptr, vkInt32, 100, hback.data()), 100);
  EXPECT_EQ(hback, hundred);
  // Read as a single value: the element's own text is empty, so nothing is read.
  int32_t single = 7;
  EXPECT_EQ(store.Read("S", "PollDelay", nullptr, vkInt32, 1, &single), 0);
  // The single value is zeroed even though nothing was read.
  EXPECT_EQ(single, 0);
  // A shorter read takes the indices it has room for; foreign children are ignored.
  const QString hand = FileWithValue(MakeTestFolder("arrays-hand"),
                                     "<B><x0>1</x0><note>x</note><x1>2</x1><x2>3</x2><y0>9</y0></B>");
  TDataStoreXml handStore(hand, "Data");
  int32_t b2[2] = {};
  EXPECT_EQ(handStore.Read("S", "B", nullptr, vkInt32, 2, b2), 2);
  EXPECT_EQ(b2[0], 1);
  EXPECT_EQ(b2[1], 2);
}

// A missing key, or a missing section, returns -1 and zero-fills every element whatever defaults
// are passed. A text target ends up as an empty string.
TEST(DataStoreXml, MissingKeyReadsMinusOneWithZerosEvenWithDefaults) {
  const QString path = MakeTestFolder("missing") + "/m.xml";
  TDataStoreXml store(path, "Data");
  int32_t one = 1;
  store.Write("LENZO2_1", "Controllers|Count", vkInt32, 1, &one);
  const double defaults[2] = {5.0, 6.0};
  double data[2] = {1, 2};
  EXPECT_EQ(store.Read("LENZO2_1", "Controllers|Ctrl000|SlewRate", defaults, vkDouble, 2, data), -1);
  EXPECT_EQ(data[0], 0.0);
  EXPECT_EQ(data[1], 0.0);
  EXPECT_EQ(store.Read("Other", "Controllers|Count", defaults, vkDouble, 2, data), -1);
  char text[8] = "xxxxxxx";
  EXPECT_EQ(store.Read("LENZO2_1", "Nothing", "dflt", vkText, 8, text), -1);
  EXPECT_EQ(std::string(text), "");
}

// Defaults are used only when the element exists but its text cannot be parsed. The result is then
// count: 1 for Slew, 2 for Rates, and 16 for the empty Name, which is the room rather than the
// length of "COM1".
TEST(DataStoreXml, DefaultsReplaceAValueThatIsPresentButUnreadable) {
  const QString path = FileWithValue(MakeTestFolder("defaults"),
                                     "<Slew>fast</Slew><Empty/><Rates><x0>a</x0><x1>b</x1></Rates><Name/>");
  TDataStoreXml store(path, "Data");
  const double slewDefault = 5.0;
  double slew = 1;
  EXPECT_EQ(store.Read("S", "Slew", &slewDefault, vkDouble, 1, &slew), 1);
  EXPECT_EQ(slew, 5.0);
  slew = 1;
  // Without defaults the unparsable "fast" gives result 0 and a zeroed value.
  EXPECT_EQ(store.Read("S", "Slew", nullptr, vkDouble, 1, &slew), 0);
  EXPECT_EQ(slew, 0.0);
  const int32_t rateDefaults[2] = {9600, 4800};
  int32_t rates[2] = {};
  EXPECT_EQ(store.Read("S", "Rates", rateDefaults, vkInt32, 2, rates), 2);
  // "b" cannot be parsed, so rates[1] takes its default of 4800.
  EXPECT_EQ(rates[1], 4800);
  char name[16];
  EXPECT_EQ(store.Read("S", "Name", "COM1", vkText, 16, name), 16);
  EXPECT_EQ(std::string(name), "COM1");
}

TEST(DataStoreXml, FlagsAreTrueOnlyForTheNumberOne) {
  struct Case { const char* stored; int result; bool value; };
  // Flags are read as a leading integer. "01" and " 1" give 1, so true. "2", "0" and "11" are
  // read, giving result 1, but are false. "true" holds no number, so the result is 0.
  const Case cases[] = {{"1", 1, true}, {"01", 1, true}, {"2", 1, false}, {"0", 1, false},
                        {"true", 0, false}, {" 1", 1, true}, {"11", 1, false}};
  for (const Case& c : cases) {
    const QString path = FileWithValue(MakeTestFolder("bool"), QByteArray("<Use>") + c.stored + "</Use>");
    TDataStoreXml store(path, "Data");
    // v starts as the opposite of the expected value, so a read that left v untouched would fail.
    bool v = !c.value;
    EXPECT_EQ(store.Read("S", "Use", nullptr, vkBool, 1, &v), c.result) << c.stored;
    EXPECT_EQ(v, c.value) << c.stored;
  }
}

// Reads behave like scanf: leading spaces are skipped and trailing junk is ignored. " -42xyz"
// gives -42, "+2.5e3 A" gives 2500, and "0x1F" is accepted as hex. "garbage" gives result 0 and a
// zeroed float.
TEST(DataStoreXml, NumbersAreReadLikeScanf) {
  const QString path = FileWithValue(MakeTestFolder("scan"),
                                     "<I> -42xyz</I><H>ffff0012</H><B>300</B><D>+2.5e3 A</D><S>70000</S>"
                                     "<L>0x1F</L><F>garbage</F>");
  TDataStoreXml store(path, "Data");
  int32_t i = 0;
  EXPECT_EQ(store.Read("S", "I", nullptr, vkInt32, 1, &i), 1);
  EXPECT_EQ(i, -42);
  uint16_t h = 0;
  EXPECT_EQ(store.Read("S", "H", nullptr, vkHex16, 1, &h), 1);
  // Only the low 16 bits of ffff0012 are kept, giving 0x0012.
  EXPECT_EQ(h, 0x0012);
  uint8_t b = 0;
  EXPECT_EQ(store.Read("S", "B", nullptr, vkByte, 1, &b), 1);
  // 300 is truncated to a byte, 300 & 0xFF = 44.
  EXPECT_EQ(b, 300 & 0xFF);
  double d = 0;
  EXPECT_EQ(store.Read("S", "D", nullptr, vkDouble, 1, &d), 1);
  EXPECT_EQ(d, 2500.0);
  int16_t s = 0;
  EXPECT_EQ(store.Read("S", "S", nullptr, vkInt16, 1, &s), 1);
  // 70000 wraps in 16 bits to 70000 − 65536 = 4464.
  EXPECT_EQ(s, static_cast<int16_t>(70000));
  uint32_t l = 0;
  EXPECT_EQ(store.Read("S", "L", nullptr, vkHex32, 1, &l), 1);
  EXPECT_EQ(l, 0x1Fu);
  float f = 1;
  EXPECT_EQ(store.Read("S", "F", nullptr, vkFloat, 1, &f), 0);
  EXPECT_EQ(f, 0.0f);
}

// Spaces in section and key names are stored as underscores, and a read finds the value under
// either spelling.
TEST(DataStoreXml, SectionWithASpaceIsFoundUnderEitherForm) {
  const QString path = MakeTestFolder("section") + "/s.xml";
  {
    TDataStoreXml store(path, "Data");
    int32_t v = 42;
    store.Write("My section", "Some key|Count", vkInt32, 1, &v);
    store.Save();
  }
  EXPECT_TRUE(FileText(path).contains("<My_section>"));
  EXPECT_TRUE(FileText(path).contains("<Some_key>"));
  TDataStoreXml store(path, "Data");
  int32_t a = 0, b = 0;
  EXPECT_EQ(store.Read("My section", "Some key|Count", nullptr, vkInt32, 1, &a), 1);
  EXPECT_EQ(store.Read("My_section", "Some_key|Count", nullptr, vkInt32, 1, &b), 1);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, 42);
}

TEST(DataStoreXml, TextsEmptyCutToRoomAndEightBit) {
  const QString path = MakeTestFolder("texts") + "/t.xml";
  {
    TDataStoreXml store(path, "Data");
    char empty[256] = "";
    char16_t emptyWide[256] = u"";
    char longText[300];
    std::memset(longText, 'a', 299);
    longText[299] = 0;
    char spaced[32] = "  two  spaces  ";
    char blank[8] = "   ";
    // Write returns the text length: 3 for three spaces, 0 for the empty texts, 299 for the long
    // one and 15 for the spaced one. Leading, trailing and doubled spaces are kept.
    EXPECT_EQ(store.Write("S", "Blank", vkText, 8, blank), 3);
    EXPECT_EQ(store.Write("S", "FN", vkWideText, 256, emptyWide), 0);
    EXPECT_EQ(store.Write("S", "ShortDescr", vkText, 256, empty), 0);
    EXPECT_EQ(store.Write("S", "Long", vkText, 300, longText), 299);
    EXPECT_EQ(store.Write("S", "Spaced", vkText, 32, spaced), 15);
    // An empty text is written as a self-closing element.
    EXPECT_TRUE(store.DocumentText().contains("<ShortDescr/>"));
    store.Save();
  }
  TDataStoreXml store(path, "Data");
  char text[32];
  std::memset(text, 'z', sizeof text);
  EXPECT_EQ(store.Read("S", "ShortDescr", nullptr, vkText, 32, text), 0);
  EXPECT_EQ(text[0], 0);
  char16_t wide[8] = u"zzzzzzz";
  EXPECT_EQ(store.Read("S", "FN", nullptr, vkWideText, 8, wide), 0);
  EXPECT_EQ(wide[0], 0);
  // Longer than the room: cut to room - 1 so the caller's text stays terminated.
  char room16[17];
  // room16 has 17 bytes but only 16 are offered, so byte 16 shows whether anything was written
  // past the room.
  std::memset(room16, 'z', sizeof room16);
  EXPECT_EQ(store.Read("S", "Long", nullptr, vkText, 16, room16), 15);
  EXPECT_EQ(std::string(room16), std::string(15, 'a'));
  EXPECT_EQ(room16[16], 'z') << "nothing written past the room";
  char spaced[32];
  EXPECT_EQ(store.Read("S", "Spaced", nullptr, vkText, 32, spaced), 15);
  EXPECT_EQ(std::string(spaced), "  two  spaces  ");
  char blank[8];
  EXPECT_EQ(store.Read("S", "Blank", nullptr, vkText, 8, blank), 3);
  EXPECT_EQ(std::string(blank), "   ");
}

// Old is 4 raw bytes and reads back as those 4. New is read as UTF-8, and its last character has
// no 8-bit form, so the result is 6: "Caf", one byte, a space and '?'.
TEST(DataStoreXml, LegacyEightBitBytesAndHandTypedCharactersAreRead) {
  // A file written with raw 8-bit bytes (not UTF-8) is read byte by byte; a character typed in
  // a UTF-8 editor that has no 8-bit form becomes "?".
  const QString path = FileWithValue(MakeTestFolder("latin1"),
                                     "<Old>Caf\xE9</Old><New>Caf\xC3\xA9 \xE2\x82\xAC</New>");
  TDataStoreXml store(path, "Data");
  char text[32];
  EXPECT_EQ(store.Read("S", "Old", nullptr, vkText, 32, text), 4);
  EXPECT_EQ(std::string(text), "Caf\xE9");
  EXPECT_EQ(store.Read("S", "New", nullptr, vkText, 32, text), 6);
  EXPECT_EQ(std::string(text), "Caf\xE9 ?");
}

TEST(DataStoreXml, EightBitTextsThatLookLikeUtf8ReadBackByteForByte) {
  // Bytes that happen to be valid UTF-8 ("\xC3\xA9", a four-byte sequence) must not come back
  // as the characters UTF-8 would make of them; plain 8-bit text keeps its raw bytes in the file.
  const QString path = MakeTestFolder("utf8look") + "/t.xml";
  // Each text is written as its raw bytes and must read back unchanged, even where the bytes form
  // valid UTF-8 sequences.
  const std::string texts[] = {"Caf\xC3\xA9", "cut \xF4\x8F\xBF\xBF here", "D\xFCse", "plain"};
  {
    TDataStoreXml store(path, "Data");
    for (size_t i = 0; i < std::size(texts); ++i)
      store.Write("S", QString("T%1").arg(i), vkText, 32, texts[i].c_str());
    EXPECT_TRUE(store.DocumentText().contains("D\xFCse")) << "8-bit bytes written as they are";
    store.Save();
  }
  TDataStoreXml store(path, "Data");
  // The raw bytes do not stop the saved file from parsing.
  ASSERT_FALSE(store.FileWasUnreadable());
  for (size_t i = 0; i < std::size(texts); ++i) {
    char text[32];
    store.Read("S", QString("T%1").arg(i), nullptr, vkText, 32, text);
    EXPECT_EQ(std::string(text), texts[i]);
  }
}

TEST(DataStoreXml, ATextsLineEndsReadBackTheSameBeforeAndAfterTheFileIsReadAgain) {
  // A carriage return in a text is written as the line feed any reader of the file makes of it,
  // so the value does not change between the store that wrote it and the next start.
  const QString path = MakeTestFolder("lineends") + "/t.xml";
  // CRLF becomes one LF, a lone CR becomes LF, and "\n\r" becomes two LFs. So "a\r\nb\n\rc\rd"
  // reads as "a\nb\n\nc\nd", both before the save and after the reload.
  const std::string written = "a\r\nb\n\rc\rd";
  const std::string readBack = "a\nb\n\nc\nd";
  const std::u16string wideWritten = u"a\r\nb\n\rc\rd";
  const std::u16string wideReadBack = u"a\nb\n\nc\nd";
  const auto check = [&](TDataStoreXml& store, const char* when) {
    SCOPED_TRACE(when);
    char text[32];
    store.Read("S", "T", nullptr, vkText, 32, text);
    EXPECT_EQ(std::string(text), readBack);
    char16_t wide[32];
    store.Read("S", "W", nullptr, vkWideText, 32, wide);
    EXPECT_EQ(std::u16string(wide), wideReadBack);
  };
  {
    TDataStoreXml store(path, "Data");
    store.Write("S", "T", vkText, 32, written.c_str());
    store.Write("S", "W", vkWideText, 32, wideWritten.c_str());
    check(store, "as written");
    store.Save();
  }
  TDataStoreXml again(path, "Data");
  check(again, "after the file is read again");
}

// A second store rewrites A and adds C. A keeps its place before B and loses its x0 and x1
// children, C is appended after B, and Ctrl002|Old survives untouched.
TEST(DataStoreXml, RewritingAKeyKeepsItsPlaceAndNothingIsDeleted) {
  const QString path = MakeTestFolder("rewrite") + "/r.xml";
  {
    TDataStoreXml store(path, "Data");
    int32_t v[2] = {1, 2};
    store.Write("S", "A", vkInt32, 2, v);
    store.Write("S", "B", vkInt32, 1, v);
    store.Write("S", "Ctrl002|Old", vkInt32, 1, v);
    store.Save();
  }
  {
    TDataStoreXml store(path, "Data");
    int32_t count = 9;
    store.Write("S", "A", vkInt32, 1, &count);  // an array becomes a single value in place
    store.Write("S", "C", vkInt32, 1, &count);
    store.Save();
  }
  const QByteArray doc = FileText(path);
  EXPECT_LT(doc.indexOf("<A>9</A>"), doc.indexOf("<B>1</B>"));
  EXPECT_LT(doc.indexOf("<B>1</B>"), doc.indexOf("<C>9</C>"));
  EXPECT_FALSE(doc.contains("<x0>"));
  EXPECT_TRUE(doc.contains("<Old>1</Old>"));
}

// When a section holds two Ctrl000 elements, both read and write use the first one. The second
// keeps its 99.
TEST(DataStoreXml, KeysAreFoundAfterTheirElementsChangeAndAHandTypedTwinLosesToTheFirst) {
  const QString folder = MakeTestFolder("keyindex");
  const QString path =
      FileWithValue(folder, "<Ctrl000><Max>10</Max></Ctrl000><Ctrl001><Max>11</Max></Ctrl001><Ctrl000><Max>99</Max></Ctrl000>");
  TDataStoreXml store(path, "Data");
  int32_t v = 0;
  EXPECT_EQ(store.Read("S", "Ctrl000|Max", nullptr, vkInt32, 1, &v), 1);
  EXPECT_EQ(v, 10);
  v = 12;
  store.Write("S", "Ctrl000|Max", vkInt32, 1, &v);
  EXPECT_TRUE(store.DocumentText().contains("<Max>99</Max>"));  // the twin is left as it was
  v = 0;
  EXPECT_EQ(store.Read("S", "Ctrl000|Max", nullptr, vkInt32, 1, &v), 1);
  EXPECT_EQ(v, 12);

  // A key that held keys becomes a single value: the keys under it are gone.
  v = 5;
  store.Write("S", "Ctrl001", vkInt32, 1, &v);
  // Writing Ctrl001 as a single value removes the Max beneath it, so that path now reads -1.
  EXPECT_EQ(store.Read("S", "Ctrl001|Max", nullptr, vkInt32, 1, &v), -1);
  // A single value becomes an array: its elements are found by their own paths.
  EXPECT_EQ(store.Read("S", "Ctrl001|x1", nullptr, vkInt32, 1, &v), -1);
  const int32_t pair[2] = {7, 8};
  // Writing a pair creates x0 and x1 children, which are reachable by the path Ctrl001|x1.
  store.Write("S", "Ctrl001", vkInt32, 2, pair);
  EXPECT_EQ(store.Read("S", "Ctrl001|x1", nullptr, vkInt32, 1, &v), 1);
  EXPECT_EQ(v, 8);
  // New keys among many siblings land once each and read back.
  for (int32_t i = 2; i < 300; ++i) store.Write("S", QString("Ctrl%1|Max").arg(i, 3, 10, QChar('0')), vkInt32, 1, &i);
  for (int32_t i = 2; i < 300; i += 37) {
    EXPECT_EQ(store.Read("S", QString("Ctrl%1|Max").arg(i, 3, 10, QChar('0')), nullptr, vkInt32, 1, &v), 1);
    EXPECT_EQ(v, i);
  }
  EXPECT_EQ(store.DocumentText().count("<Ctrl150>"), 1);
}

TEST(DataStoreXml, NamesThatWouldSpoilTheFileAreRefused) {
  const QString path = MakeTestFolder("names") + "/n.xml";
  {
    TDataStoreXml store(path, "Data");
    int32_t v = 1;
    // These writes are refused with -1: a name starting with a digit, one containing '<', an empty
    // key, an empty section, and 17 nested names. A refused key cannot be read either.
    EXPECT_EQ(store.Write("S", "1st", vkInt32, 1, &v), -1);
    EXPECT_EQ(store.Write("S", "a<b", vkInt32, 1, &v), -1);
    EXPECT_EQ(store.Write("S", "", vkInt32, 1, &v), -1);
    EXPECT_EQ(store.Write("", "Key", vkInt32, 1, &v), -1);
    EXPECT_EQ(store.Write("S", QString("k|").repeated(17) , vkInt32, 1, &v), -1);
    // Empty names between bars are dropped, so "a||b" is stored and read as a|b.
    EXPECT_EQ(store.Write("S", "a||b", vkInt32, 1, &v), 1);  // empty names are skipped
    EXPECT_EQ(store.Read("S", "1st", nullptr, vkInt32, 1, &v), -1);
    store.Save();
  }
  TDataStoreXml store(path, "Data");
  EXPECT_TRUE(store.LastResult());
  int32_t v = 0;
  EXPECT_EQ(store.Read("S", "a|b", nullptr, vkInt32, 1, &v), 1);
}

TEST(DataStoreXml, TransferServesBothDirections) {
  const QString path = MakeTestFolder("transfer") + "/t.xml";
  TDataStoreXml store(path, "Data");
  double mev = 3.0;
  // The first argument picks the direction: false writes, true reads. The key comes last.
  EXPECT_EQ(store.Transfer(false, "LENZO2_1", nullptr, vkDouble, 1, &mev, "beam|MeV"), 1);
  double back = 0;
  EXPECT_EQ(store.Transfer(true, "LENZO2_1", nullptr, vkDouble, 1, &back, "beam|MeV"), 1);
  EXPECT_EQ(back, 3.0);
}

TEST(DataStoreXml, Base64Encoder) {
  EXPECT_EQ(aoBase64Encoder::Encode("", 0), "");
  // Encode pads with '=' to a multiple of 4 characters: 1 byte gives "Zg==" and 2 bytes give
  // "Zm8=".
  EXPECT_EQ(aoBase64Encoder::Encode("f", 1), "Zg==");
  EXPECT_EQ(aoBase64Encoder::Encode("fo", 2), "Zm8=");
  EXPECT_EQ(aoBase64Encoder::Encode("foobar", 6), "Zm9vYmFy");
  EXPECT_EQ(aoBase64Encoder::Decode("Zm9vYmFy"), std::vector<uint8_t>({'f', 'o', 'o', 'b', 'a', 'r'}));
  // Decode keeps a zero byte for each padding position, so "Zg==" gives 3 bytes. A length that is
  // not a multiple of 4, or a character outside the alphabet, gives an empty result.
  EXPECT_EQ(aoBase64Encoder::Decode("Zg=="), std::vector<uint8_t>({'f', 0, 0}));
  EXPECT_TRUE(aoBase64Encoder::Decode("Zm9vY").empty());
  EXPECT_TRUE(aoBase64Encoder::Decode("Zm9*").empty());

  // A blob read takes the smaller of its room and the decoded length.
  const QString path = FileWithValue(MakeTestFolder("blob"), "<Blob>Zg==</Blob><Odd>Zg=</Odd>");
  TDataStoreXml store(path, "Data");
  uint8_t b[8];
  // A blob read returns the smaller of the room and the decoded length: 3 with room 8, and 2 with
  // room 2. "Zg=" decodes to nothing, so the result is 0.
  EXPECT_EQ(store.Read("S", "Blob", nullptr, vkBlob, 8, b), 3);
  EXPECT_EQ(store.Read("S", "Blob", nullptr, vkBlob, 2, b), 2);
  EXPECT_EQ(store.Read("S", "Odd", nullptr, vkBlob, 8, b), 0);
}

TEST(DataStoreXml, HandEditTypoKeepsTheOldFileAsideAndWarnsOnce) {
  const QString dir = MakeTestFolder("unparsable");
  const QString path = dir + "/Psu2Config.pscx";
  // The closing tag "Controlers" does not match "Controllers", so the file cannot be parsed.
  const QByteArray spoilt = "<?xml version=\"1.0\"?>\n<Data><LENZO2_1><Controllers><Count>3</Count>"
                            "<Ctrl000><LongDescr>Beamline A</LongDescr></Ctrl000></Controlers>";
  PutFile(path, spoilt);

  {  // Loading: behaves as empty, writes nothing, shows nothing.
    TExpectedBoxes none({});
    TDataStoreXml store(path, "Data");
    EXPECT_FALSE(store.LastResult());
    EXPECT_TRUE(store.FileWasUnreadable());
    int32_t count = 7;
    EXPECT_EQ(store.Read("LENZO2_1", "Controllers|Count", nullptr, vkInt32, 1, &count), -1);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(FileText(path), spoilt);

  QString keptAs;
  {  // Saving: the spoilt file is moved aside before the new one is written; one warning.
    TExpectedBoxes boxes({{mtWarning, "could not be read", mrOk}});
    TDataStoreXml store(path, "Data");
    int32_t count = 1;
    store.Write("LENZO2_1", "Controllers|Count", vkInt32, 1, &count);
    EXPECT_TRUE(store.Save());
    EXPECT_TRUE(store.Save());
    keptAs = store.UnreadableKeptAs();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_TRUE(boxes.Seen()[0].Text.contains(path));
    EXPECT_TRUE(boxes.Seen()[0].Text.contains(keptAs));
  }
  EXPECT_TRUE(keptAs.startsWith(path + ".unreadable-")) << keptAs.toStdString();
  EXPECT_EQ(FileText(keptAs), spoilt);
  EXPECT_TRUE(FileText(path).contains("<Count>1</Count>"));

  {  // The next run finds a sound file: no more warnings.
    TExpectedBoxes none({});
    TDataStoreXml store(path, "Data");
    EXPECT_TRUE(store.LastResult());
    int32_t count = 2;
    store.Write("LENZO2_1", "Controllers|Count", vkInt32, 1, &count);
    EXPECT_TRUE(store.Save());
  }
  // The folder ends with exactly two files: the new configuration and the kept copy.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
}

// The parser takes stray text after the root element; written back, it would be a file the store
// cannot read, which the next start would move aside with every controller in it.
TEST(DataStoreXml, StrayTextAfterTheRootMakesTheFileUnreadableNotRewritten) {
  // Each suffix after </Data> makes the file unreadable. Save keeps the file aside byte for byte
  // and writes a new file that the next store loads. A new script per pass expects one warning
  // each time.
  for (const char* stray : {"></A>", "tail text", "<!-- c -->x"}) {
    SCOPED_TRACE(stray);
    const QString dir = MakeTestFolder("stray");
    const QString path = dir + "/Psu2Config.pscx";
    const QByteArray text = QByteArray("<?xml version=\"1.0\"?>\n<Data><S><A>1</A></S></Data>") + stray;
    PutFile(path, text);
    TExpectedBoxes boxes({{mtWarning, "could not be read", mrOk}});
    {
      TDataStoreXml store(path, "Data");
      EXPECT_TRUE(store.FileWasUnreadable());
      int32_t a = 0;
      store.Write("S", "B", vkInt32, 1, &a);
      EXPECT_TRUE(store.Save());
      EXPECT_EQ(FileText(store.UnreadableKeptAs()), text) << "the unreadable file is kept as it was";
    }
    TDataStoreXml again(path, "Data");
    EXPECT_FALSE(again.FileWasUnreadable()) << FileText(path).toStdString();
  }
}

// Comments before and after the root are not stray text, so the file loads with no box.
TEST(DataStoreXml, CommentsAroundTheRootStayReadable) {
  const QString dir = MakeTestFolder("comments");
  const QString path = dir + "/c.xml";
  PutFile(path, "<?xml version=\"1.0\"?>\n<!-- head -->\n<Data><S><A>5</A></S></Data>\n<!-- tail -->\n");
  TExpectedBoxes none({});
  TDataStoreXml store(path, "Data");
  EXPECT_FALSE(store.FileWasUnreadable());
  int32_t a = 0;
  EXPECT_EQ(store.Read("S", "A", nullptr, vkInt32, 1, &a), 1);
  EXPECT_EQ(a, 5);
}

// A load followed by destruction leaves a hand-made file byte-identical. A write followed by
// destruction saves the file. A spoilt file that gets a write is copied aside at destruction with
// one warning.
TEST(DataStoreXml, DestructionWritesOnlyAChangedDocument) {
  const QString dir = MakeTestFolder("destroy");
  const QString path = dir + "/d.xml";
  const QByteArray handMade = "<?xml version=\"1.0\"?>\n<Data><S><A>1</A></S></Data>";
  PutFile(path, handMade);
  { TDataStoreXml store(path, "Data"); }
  EXPECT_EQ(FileText(path), handMade) << "a load leaves the file as it was";
  {
    TDataStoreXml store(path, "Data");
    int32_t v = 5;
    store.Write("S", "A", vkInt32, 1, &v);
  }
  EXPECT_TRUE(FileText(path).contains("<A>5</A>"));
  // A spoilt file is kept aside at destruction as well, never silently overwritten.
  const QString spoiltPath = dir + "/spoilt.xml";
  PutFile(spoiltPath, "<Data><S>");
  {
    TExpectedBoxes boxes({{mtWarning, "could not be read", mrOk}});
    TDataStoreXml store(spoiltPath, "Data");
    int32_t v = 5;
    store.Write("S", "A", vkInt32, 1, &v);
  }
  EXPECT_EQ(QDir(dir).entryList({"spoilt.xml.unreadable-*"}, QDir::Files).size(), 1);
}

// Each failed write shows an error with Retry, Ignore and Close. Retry tries again, fails and
// shows the box a second time. Ignore then makes Save return false, and no file is created.
TEST(DataStoreXml, SaveIntoAReadOnlyFolderAsksRetryIgnoreClose) {
  // /proc takes no new files, whoever runs the test.
  const QString path = "/proc/lenzo2-store-test.pscx";
  TExpectedBoxes boxes({{mtError, "Unable to write to file /proc/lenzo2-store-test.pscx ", mrRetry},
                        {mtError, "Click 'Ignore' to carry on (and maybe lose data), 'Retry' to try again, "
                                  "'Close' to terminate the program and fix the problem", mrIgnore}});
  TDataStoreXml store(path, "Data");
  EXPECT_FALSE(store.LastResult()) << "the first write at construction failed, silently";
  int32_t v = 1;
  store.Write("S", "A", vkInt32, 1, &v);
  EXPECT_FALSE(store.Save());
  EXPECT_FALSE(store.LastResult());
  ASSERT_EQ(boxes.Seen().size(), 2u);
  EXPECT_EQ(boxes.Seen()[0].Buttons, TMsgDlgButtons(mbRetry | mbIgnore | mbClose));
  EXPECT_FALSE(QFile::exists(path));
}

TEST(DataStoreXml, RetryAfterTheFolderIsFixedWritesTheFile) {
  const QString dir = MakeTestFolder("retry");
  const QString folder = dir + "/settings";
  const QString path = folder + "/c.pscx";
  // The folder is in the way as a plain file at first; the operator fixes it before Retry.
  PutFile(folder, "in the way");
  TDataStoreXml store(path, "Data");
  int32_t v = 3;
  store.Write("S", "A", vkInt32, 1, &v);
  int boxes = 0;
  // SetMessageResponder returns the previous responder, which is restored after Save. The
  // responder swaps the blocking file for a folder and answers Retry, so the second attempt
  // succeeds after one box.
  const TMessageResponder previous = SetMessageResponder([&](const TMessageRequest& r) {
    ++boxes;
    EXPECT_TRUE(r.Text.startsWith("Unable to write to file " + path)) << r.Text.toStdString();
    QFile::remove(folder);
    QDir().mkpath(folder);
    return int(mrRetry);
  });
  EXPECT_TRUE(store.Save());
  SetMessageResponder(previous);
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(FileText(path).contains("<A>3</A>"));
}

TEST(DataStoreXml, CloseEndsTheProgramsEventLoop) {
  TExpectedBoxes boxes({{mtError, "Unable to write to file", mrClose}});
  TDataStoreXml store("/proc/lenzo2-store-close.pscx", "Data");
  int32_t v = 1;
  store.Write("S", "A", vkInt32, 1, &v);
  EXPECT_FALSE(store.Save());
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  // exec returns 0 rather than the 99 from the five-second fallback timer. This shows the Close
  // answer had already asked the event loop to end.
  EXPECT_EQ(QCoreApplication::exec(), 0);
}
