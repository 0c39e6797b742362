#pragma once
// A small non-modal notice without title-bar buttons ("Connecting" / "Please wait...") shown
// while the program is busy. Program code holds a TBusyNotice (support/Vqs_notice.h);
// InstallNoticePresenter makes that show this window.

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;

class TVqsAnnouncer : public QWidget {
  Q_OBJECT
 public:
  explicit TVqsAnnouncer(QWidget* Owner = nullptr);

  // Shows Message in the header band and sizes the window to the header plus the list's items.
  // The caller sets the window caption (the title) first.
  void ShowNotice(const QString& Message);

  static constexpr int HeaderHeight = 30;

  QLabel* smeHeader;  // the header band of the list
  QListWidget* sme;   // the list's items (none for a plain notice)
  QStringList Notes;  // the caption and the message of the notice shown
};

// TBusyNotice -> TVqsAnnouncer owned by the active window, shown and repainted; destroyed when
// the notice ends.
void InstallNoticePresenter();
