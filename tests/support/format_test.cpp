#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <vector>

#include "common/comma_locale.h"
#include "common/test_env.h"
#include "support/Vqs_format.h"

TEST(Formatting, FixedDecimalsAsShownToTheOperator) {
  EXPECT_EQ(FormatFixed(3, 1.5), "1.500");
  EXPECT_EQ(FormatFixed(-1, 2.4), "2");
  EXPECT_EQ(FormatFixed(2, -0.004), "-0.00");
  EXPECT_EQ(FormatFixed(3, 1.5f), "1.500");
  EXPECT_EQ(FormatFixed(0, 2.6), "3");
  EXPECT_EQ(FormatFixed(3, 12.0345f), "12.035");  // the float widened, not re-rounded as text
}

TEST(Formatting, PaddedIntegersForVersionAndDateParts) {
  struct {
    int Value, MinDigits;
    const char* Shown;
  } cases[] = {
      {7, 3, "007"}, {1234, 2, "1234"}, {-5, 3, "-005"}, {5, 0, "5"}, {5, -2, "5"}, {0, 2, "00"}, {25, 3, "025"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatIntDigits(c.Value, c.MinDigits), c.Shown) << c.Value << "/" << c.MinDigits;
}

TEST(Formatting, PlainConversions) {
  EXPECT_EQ(IntToText(INT_MIN), "-2147483648");
  EXPECT_EQ(UIntToText(4294967295u), "4294967295");
  EXPECT_EQ(UShortToText(65535), "65535");
  EXPECT_EQ(CharToText('A'), "A");
  EXPECT_EQ(CharToText('\xE9'), QString(QChar(0xE9)));  // 8-bit character = Latin-1
}

// Arguments far outside what the program uses still give a result of bounded size.
TEST(Formatting, AbsurdWidthsStayWithinTheBuffers) {
  const QString wide = FormatFixed(INT_MAX, 1.0);
  EXPECT_TRUE(wide.startsWith("1.000")) << wide.left(20).toStdString();
  EXPECT_LT(wide.size(), 512);
  EXPECT_EQ(FormatFixed(2, 1e308).size(), 309 + 3);
  const QString padded = FormatIntDigits(42, INT_MAX);
  EXPECT_TRUE(padded.endsWith("042"));
  EXPECT_LT(padded.size(), 128);
}

TEST(Parsing, ReadsNumbersOutOfFreeText) {
  double d[8] = {};
  ASSERT_EQ(ParseDoubles("I1=1.25 A, I2=-3e-2 A", d, 4), 4);
  EXPECT_DOUBLE_EQ(d[0], 1);
  EXPECT_DOUBLE_EQ(d[1], 1.25);
  EXPECT_DOUBLE_EQ(d[2], 2);
  EXPECT_DOUBLE_EQ(d[3], -0.03);

  double v[5] = {9, 9, 9, 9, 9};
  ASSERT_EQ(ParseDoubles("Version 2.1", v, 5), 1);  // the "e" of Version is a token that does not convert
  EXPECT_DOUBLE_EQ(v[0], 2.1);
  EXPECT_DOUBLE_EQ(v[1], 9) << "elements beyond the count stay untouched";

  ASSERT_EQ(ParseDoubles("1.2.3", v, 5), 1);  // one token, longest valid prefix
  EXPECT_DOUBLE_EQ(v[0], 1.2);

  ASSERT_EQ(ParseDoubles("1 2 3", v, 2), 2);  // reading stops at the maximum
  EXPECT_DOUBLE_EQ(v[0], 1);
  EXPECT_DOUBLE_EQ(v[1], 2);

  EXPECT_EQ(ParseDoubles("", v, 5), 0);
  EXPECT_EQ(ParseDoubles("1 2", v, 0), 0);
  EXPECT_EQ(ParseDoubles("- + eE e", v, 5), 0);  // lone signs and exponent letters are skipped
}

TEST(Parsing, IntegerAndHexTokens) {
  struct {
    const char* Text;
    bool Hex;
    std::vector<int> Values;
  } cases[] = {
      {"10-20", false, {10}},             // one token: "10-20" reads as 10
      {"0x1F", true, {0, 31}},            // x is not a token character
      {"G1,12345\n", false, {1, 12345}},
      {"a - +7 -8", false, {7, -8}},
      {"bad dog", true, {0xBAD, 0xD}},    // letters a..f in words are hex numbers
      {"S 00FF 0100", true, {0xFF, 0x100}},
  };
  for (const auto& c : cases) {
    int out[5] = {};
    const int n = c.Hex ? ParseHex(c.Text, out, 5) : ParseInts(c.Text, out, 5);
    EXPECT_EQ(std::vector<int>(out, out + n), c.Values) << c.Text;
  }
}

TEST(Bytes, TextToBytesKeepsTheLowEightBits) {
  char buf[8];
  std::memset(buf, 0x55, sizeof buf);
  ASSERT_EQ(TextToBytes(buf, QString("A") + QChar(0xE9), 8), 2);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x41);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0xE9);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[7], 0) << "the whole capacity is cleared first";

  // A character whose low byte is zero ends the text early.
  EXPECT_EQ(TextToBytes(buf, QString("A") + QChar(0x100) + "B", 8), 1);

  EXPECT_EQ(ToBytes(QString("Z") + QChar(0xFC)), std::string("Z\xFC"));
  EXPECT_EQ(FromBytes(std::string("Z\xFC")), QString("Z") + QChar(0xFC));
}

TEST_F(CommaLocale, NumbersKeepTheDecimalPoint) {
  EXPECT_EQ(FormatFixed(3, 1.5), "1.500");
  double d[2] = {};
  ASSERT_EQ(ParseDoubles("1.25 A", d, 2), 1);
  EXPECT_DOUBLE_EQ(d[0], 1.25);
}
