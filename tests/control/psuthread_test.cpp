// Thread polling mode: polls run on the user-interface thread; stopping never deadlocks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "control/Lnz2_psuthread.h"
#include "control/engine_fixture.h"

class PollThread : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Def.ConnectType = connVirtual;
    Def.PollingMode = pmThread;
    MakeEngine().Connect();
  }
};

TEST_F(PollThread, PollsOnTheUserInterfaceThreadUntilStopped) {
  TLnz2PsuThread thread(Engine.get());
  thread.start(QThread::LowPriority);
  QElapsedTimer t;
  t.start();
  while (Owner.Refreshes < 3 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_GE(Owner.Refreshes, 3);
  thread.Stop();
  EXPECT_TRUE(thread.isFinished());
  const int after = Owner.Refreshes;
  QCoreApplication::processEvents();
  EXPECT_EQ(Owner.Refreshes, after) << "no poll after Stop returned";
}

TEST_F(PollThread, StopWhileTheWorkerWaitsForAHandOverDoesNotDeadlock) {
  TLnz2PsuThread thread(Engine.get());
  thread.start();
  QThread::msleep(100);  // the worker is now blocked handing over a poll nobody serves
  const int before = Owner.Refreshes;
  thread.Stop();
  EXPECT_TRUE(thread.isFinished());
  EXPECT_EQ(Owner.Refreshes, before) << "the pending hand-over is answered without polling";
}

// A lost link stops the thread from the user-interface thread: it must not sit out the pause
// between two polls (here an hour).
TEST_F(PollThread, StopEndsThePauseBetweenPollsAtOnce) {
  TLnz2PsuThread thread(Engine.get(), 3600 * 1000);
  thread.start();
  QElapsedTimer t;
  t.start();
  while (Owner.Refreshes < 1 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(Owner.Refreshes, 1) << "one poll, then the pause";
  t.restart();
  thread.Stop();
  EXPECT_TRUE(thread.isFinished());
  EXPECT_LT(t.elapsed(), 60000);
  EXPECT_EQ(Owner.Refreshes, 1);
}

TEST_F(PollThread, ThreadStepSendsQueuedCommandsBeforePolling) {
  Def.ConnectType = connSerial;
  Engine = nullptr;
  MakeEngine().Connect();
  Engine->OutputOn[0] = true;
  Port(0).Written.clear();
  Engine->SetCurrent(0, 5.0);
  Engine->ThreadPollStep();
  EXPECT_EQ(Port(0).Written, (std::vector<std::string>{"G1,3276\n", "C2L\n"}))
      << "queued commands go out in thread mode too, instead of a device poll";
}
