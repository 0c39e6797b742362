#pragma once
// Turns the system's requests to stop (SIGTERM, SIGINT, SIGHUP) into a call on the
// user-interface thread, so the program can close as when the operator leaves it. A second
// request while the first is being handled ends the program the system's way.

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

class TLnz2SignalCloser : public QObject {
 public:
  // Handler gets the signal's name ("SIGTERM"...). One closer at a time.
  explicit TLnz2SignalCloser(std::function<void(const QString& SignalName)> Handler, QObject* Parent = nullptr);
  // Puts the system's default handling back.
  ~TLnz2SignalCloser() override;

 private:
  void Deliver();

  std::function<void(const QString&)> handler_;
  QSocketNotifier* notifier_ = nullptr;
};
