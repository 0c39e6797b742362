#pragma once
// The small notice shown while a controller connects ("Connecting" / "Please wait...").
// Stands in for the program's announcer window until that is available here.

#include <QWidget>

class QLabel;

class TLnz2ConnectAnnouncer : public QWidget {
  Q_OBJECT
 public:
  explicit TLnz2ConnectAnnouncer(QWidget* Owner);
  // Shows Message under the caption set before, painted at once (the connection blocks).
  void ShowNotice(const QString& Message);
  QString Notice() const;

 private:
  QLabel* message_;
};
