// The response window's text: the three writing operations and its bound.

#include <gtest/gtest.h>

#include "links/Lnz2_traffic.h"

namespace {

// A fixed time and moment, so expected lines can be built with TimeToStr and DateTimeToStr instead
// of depending on the clock.
const QTime kT(14, 5, 9);
const QDateTime kMoment(QDate(2026, 12, 12), kT);

TEST(TrafficText, ShowReplyIsTheTimeThenTheText) {
  TLnz2TrafficText t;
  t.AddText("> MEAS:CURR?");
  t.ShowReply("0,12.5", kT);
  // ShowReply replaces the earlier "> MEAS:CURR?" line instead of appending after it.
  EXPECT_EQ(t.Lines(), QStringList({TimeToStr(kT), "0,12.5"}));
  EXPECT_TRUE(TimeToStr(kT).contains("14")) << TimeToStr(kT).toStdString();
  EXPECT_TRUE(TimeToStr(kT).contains("09")) << "seconds are always shown";
}

TEST(TrafficText, ShowLinesIsDateAndTimeThenTheNonEmptyLines) {
  TLnz2TrafficText t;
  t.AddText("> S");
  t.ShowLines({"A", "", "B"}, kMoment);
  // The empty middle entry is dropped, and the earlier text is replaced as well.
  EXPECT_EQ(t.Lines(), QStringList({DateTimeToStr(kMoment), "A", "B"}));
}

TEST(TrafficText, EmptyTextsChangeNothing) {
  TLnz2TrafficText t;
  t.AddText("> S");
  (void)t.TakeChanged();
  t.AddText("");
  t.ShowReply("", kT);
  EXPECT_EQ(t.Lines(), QStringList({"> S"}));
  EXPECT_FALSE(t.TakeChanged());
}

TEST(TrafficText, SaysWhetherItChangedSinceItWasLastDrawn) {
  TLnz2TrafficText t;
  EXPECT_FALSE(t.TakeChanged());
  t.AddText("a");
  EXPECT_TRUE(t.TakeChanged());
  EXPECT_FALSE(t.TakeChanged());
  t.ShowReply("", kT);
  EXPECT_FALSE(t.TakeChanged()) << "an empty reply changes nothing";
  // Unlike an empty reply, ShowLines with no lines still writes its stamp, so it counts as a
  // change.
  t.ShowLines({}, kMoment);
  EXPECT_TRUE(t.TakeChanged());
  EXPECT_EQ(t.Lines(), QStringList({DateTimeToStr(kMoment)}));
}

TEST(TrafficText, KeepsTheNewestLinesOnly) {
  // A bound of 100 lines. After 250 additions the oldest 150 are dropped, leaving "150" to "249",
  // and the longest line is 3 characters.
  TLnz2TrafficText t(100);
  for (int i = 0; i < 250; ++i) t.AddText(QString::number(i));
  ASSERT_EQ(t.LineCount(), 100);
  EXPECT_EQ(t.Lines().front(), "150");
  EXPECT_EQ(t.Lines().back(), "249");
  EXPECT_EQ(t.LongestLine(), 3);
}

TEST(TrafficText, LongTextIsKeptInPiecesOfBoundedLength) {
  TLnz2TrafficText t(10);
  const QString big(TLnz2TrafficText::kMaxLineLength * 2 + 5, QChar('x'));
  t.AddText(big);
  // 2 × max + 5 characters are split into two full pieces and one of 5.
  ASSERT_EQ(t.LineCount(), 3);
  EXPECT_EQ(t.Lines().join(QString()), big) << "nothing of it is lost while it fits";
  // A flood far beyond the bound keeps memory bounded.
  const QString huge(TLnz2TrafficText::kMaxLineLength * 50, QChar('y'));
  t.AddText(huge);
  // The 50 new pieces plus the 3 earlier ones exceed the 10-line bound, so only the newest 10 are
  // kept.
  EXPECT_EQ(t.LineCount(), 10);
  for (const QString& l : t.Lines()) EXPECT_LE(l.size(), TLnz2TrafficText::kMaxLineLength);
}

}  // namespace
