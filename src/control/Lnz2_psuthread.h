#pragma once
// Thread polling mode: a worker that hands one poll step at a time to the user-interface thread,
// waits for it, then pauses 50 ms. The pause is taken on the worker so the user interface stays
// responsive between polls.

#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class TLnz2PsuCtrl;

class TLnz2PsuThread : public QThread {
 public:
  static constexpr int PauseMs = 50;

  // Created on the user-interface thread; the engine must outlive the thread.
  explicit TLnz2PsuThread(TLnz2PsuCtrl* Engine, int Pause = PauseMs);
  ~TLnz2PsuThread() override;

  // Asks the thread to end and waits for it. Never deadlocks against a poll the thread is
  // waiting on: such a poll is answered without running. A pause under way ends at once, so the
  // caller (the user-interface thread, when a link is lost) does not wait it out.
  void Stop();

 protected:
  void run() override;

 private:
  TLnz2PsuCtrl* engine_;
  QObject dispatcher_;  // lives on the user-interface thread; receives the hand-overs
  std::atomic<bool> stopping_{false};
  int pauseMs_;
  std::mutex pauseLock_;
  std::condition_variable wake_;
};
