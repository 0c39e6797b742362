#pragma once
// What the soak run sees of the program, on the user-interface thread: every controller
// window's state sampled a few times a second (published for the fault schedule's thread), the
// operation log lines about links and replies, the message boxes, and an operator who now and
// then takes computer control and steps a digit.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "support/Vqs_proglog.h"

class QTimer;
class TLnz2PsuWin;

// One controller's state as the window shows it; written by the sampler, read by the fault
// schedule.
struct TSoakLive {
  std::atomic<bool> Connected{false};
  std::atomic<bool> LinkDown{false};
  std::atomic<long> Replies{0};         // replies read since the window's engine was made
  std::atomic<long> LossesShown{0};     // times the window turned to "link lost"
  std::atomic<long> RepliesSinceUp{0};  // replies read since the window last showed the link down
  std::atomic<long> AnsweredAfterResets{0};  // log lines: the supply answered again after link resets
};

enum class TSoakLogKind { Lost, Reconnected, Unreadable, ReadableAgain, ConnectProblem, AnsweredAfterResets };

struct TSoakLogEvent {
  double At;  // seconds since the run's start
  int Controller;
  TSoakLogKind Kind;
};

class TSoakWatch : public QObject {
 public:
  // Windows: the program's controller windows, in the order of the controllers' numbers
  // (their names start "Knn "). Now: seconds since the run's start.
  TSoakWatch(std::vector<TLnz2PsuWin*> Windows, std::function<double()> Now, uint64_t Seed);
  ~TSoakWatch() override;

  // Starts sampling (and forwarding the log to the program's own sink, installed before).
  void Start();
  // The operator's clicks, every PeriodMs (0: none).
  void StartOperator(int PeriodMs);
  void StopOperator();
  void Sample();

  std::vector<std::unique_ptr<TSoakLive>> Live;
  std::vector<TSoakLogEvent> LogEvents;
  std::vector<std::vector<double>> LossesShownAt;  // per controller
  std::map<QString, int> Boxes;                    // message texts (controller number masked)
  // Each controller's last log lines, with the run's seconds in front.
  std::vector<std::deque<QString>> RecentLines;
  int LostBoxes = 0;
  long OperatorSteps = 0, OperatorControlMoves = 0;

 private:
  void OnLog(const QString& Text, bool Announce);
  void OperatorStep();

  std::vector<TLnz2PsuWin*> windows_;
  std::function<double()> now_;
  TLogSink programSink_;
  QTimer* sampler_;
  QTimer* operator_;
  std::mt19937_64 rng_;
  std::vector<long> repliesAtDown_;
};

// The controller number in a text naming it ("Knn ..."), or -1.
int SoakControllerOf(const QString& Text);
QString SoakName(int Index, const char* Family, const char* Path);
