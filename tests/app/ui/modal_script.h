#pragma once
// Answers the program's own modal dialogs (QDialog::exec) in tests: the test lists the dialogs
// it expects, in order, with what to do in each. A modal dialog nobody expected fails the test
// and is rejected, so a test never hangs on it; expected dialogs that never came fail it too.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

class TModalScript {
 public:
  TModalScript() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  ~TModalScript() {
    FTimer.stop();
    for (const auto& e : FExpected) ADD_FAILURE() << "Expected dialog never shown: " << e.Name;
  }

  // Runs Answer on the next modal dialog, which must be a T.
  template <class T> void Expect(const char* Name, std::function<void(T*)> Answer) {
    FExpected.push_back({Name, [Answer](QWidget* w) {
                           auto* d = qobject_cast<T*>(w);
                           if (!d) return false;
                           Answer(d);
                           return true;
                         }});
  }
  int Pending() const { return static_cast<int>(FExpected.size()); }

 private:
  struct TEntry {
    const char* Name;
    std::function<bool(QWidget*)> Handle;
  };

  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      FLastHandled = nullptr;
      return;
    }
    if (w == FLastHandled) return;
    FLastHandled = w;
    if (!FExpected.empty()) {
      TEntry e = FExpected.front();
      FExpected.pop_front();
      if (e.Handle(w)) return;
      ADD_FAILURE() << "Dialog " << w->objectName().toStdString() << " shown where " << e.Name << " was expected";
    } else {
      ADD_FAILURE() << "Unexpected modal dialog " << w->objectName().toStdString() << " \""
                    << w->windowTitle().toStdString() << "\"";
    }
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  }

  QTimer FTimer;
  std::deque<TEntry> FExpected;
  QPointer<QWidget> FLastHandled;
};
