#pragma once
// Tries again and again to reopen a lost link: every 2 s at first, the pause doubling after each
// failed attempt up to 30 s. The attempt itself is the owner's (it reconnects as its "Connect"
// button does and says whether the link opened); the retries end when an attempt succeeds or
// the owner stops them.

#include <QObject>

#include <functional>

class QTimer;

class TLnz2Reconnect : public QObject {
 public:
  static constexpr int FirstDelayMs = 2000;
  static constexpr int LongestDelayMs = 30000;

  // Attempt: one try; true when the link is open again.
  explicit TLnz2Reconnect(std::function<bool()> Attempt, QObject* Parent = nullptr);

  // The pause before attempt n (0 for the first): 2 s, 4 s, 8 s, 16 s, then 30 s.
  static int DelayBefore(int n, int FirstMs = FirstDelayMs, int LongestMs = LongestDelayMs);

  // Starts retrying (the first attempt after the first pause); restarts the pauses when running.
  void Start();
  // Starts retrying again after the pause the next attempt would have had: the same failure
  // going on does not bring back the short pauses.
  void Resume();
  void Stop();
  bool Active() const;
  // Attempts made since Start.
  int Attempts() const { return attempts_; }
  // Tests shorten the pauses.
  void SetDelays(int FirstMs, int LongestMs) {
    firstMs_ = FirstMs;
    longestMs_ = LongestMs;
  }

 private:
  void Fire();

  std::function<bool()> attempt_;
  QTimer* timer_;
  int attempts_ = 0;
  int firstMs_ = FirstDelayMs;
  int longestMs_ = LongestDelayMs;
};
