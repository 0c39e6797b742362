// The retries of a lost link: short pauses at first, then at most 30 s apart, until it opens.
#include <QTest>
#include <gtest/gtest.h>

#include "window/Lnz2_reconnect.h"

namespace {

TEST(Reconnect, PausesStartAtTwoSecondsAndDoubleUpToThirty) {
  std::vector<int> pauses;
  for (int n = 0; n < 7; ++n) pauses.push_back(TLnz2Reconnect::DelayBefore(n));
  EXPECT_EQ(pauses, (std::vector<int>{2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  EXPECT_EQ(TLnz2Reconnect::DelayBefore(1000), 30000) << "no overflow however long the link stays down";
}

TEST(Reconnect, TriesUntilTheLinkOpensThenStops) {
  int tries = 0;
  TLnz2Reconnect r([&] { return ++tries == 3; });
  r.SetDelays(10, 40);
  r.Start();
  EXPECT_TRUE(r.Active());
  EXPECT_EQ(tries, 0) << "the first attempt waits for the first pause";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !r.Active(); }, 3000));
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(r.Attempts(), 3);
  QTest::qWait(100);
  EXPECT_EQ(tries, 3) << "nothing after the link opened";
}

TEST(Reconnect, StopEndsTheRetriesEvenFromInsideAnAttempt) {
  int tries = 0;
  TLnz2Reconnect* self = nullptr;
  TLnz2Reconnect r([&] {
    ++tries;
    self->Stop();  // the operator's "Disconnect" while the attempt ran
    return false;
  });
  self = &r;
  r.SetDelays(10, 10);
  r.Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tries == 1; }, 3000));
  QTest::qWait(80);
  EXPECT_EQ(tries, 1);
  EXPECT_FALSE(r.Active());
}

TEST(Reconnect, ResumeKeepsTheLongerPauseOfAFailureThatGoesOn) {
  int tries = 0;
  TLnz2Reconnect r([&] { return ++tries >= 3; });
  r.SetDelays(10, 10000);
  r.Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tries == 2; }, 3000));  // paused 10, then 20 ms
  r.Stop();
  r.Resume();  // next pause: 40 ms, not 10 again
  QTest::qWait(25);
  EXPECT_EQ(tries, 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tries == 3; }, 3000));
}

}  // namespace
