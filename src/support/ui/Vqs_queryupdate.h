#pragma once
// "Update available": shown when the program closes while the update check offers a newer
// version. Launching is offered only for an installer that is on disk and still matches the
// digest its version file named; otherwise the dialog says where the new version is available.
// Modal result: mrYes = close and launch the installer, mrNo = close without installing,
// mrCancel = stay.

#include "support/Vqs_update.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TVqsQueryUpdate : public QDialog {
  Q_OBJECT
 public:
  // WebSite: the address shown when the installer cannot be launched.
  TVqsQueryUpdate(QWidget* Owner, const TUpdateRecord& Record, const QString& WebSite);

  // Whether the dialog offers the launch (a proven installer is ready).
  bool LaunchOffered() const { return FLaunchOffered; }
  bool DetailsShown() const { return FDetails; }

  QLabel* iconImage = nullptr;
  QLabel* lbName = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lbCurr = nullptr;
  QLabel* lbNewVer = nullptr;
  QLabel* lbStatus = nullptr;
  QPushButton* bnMore = nullptr;
  QPushButton* bnLaunch = nullptr;
  QPushButton* bnClose = nullptr;
  QPushButton* bnCancel = nullptr;
  QPlainTextEdit* mem = nullptr;

  void bnMoreClick();

 private:
  void FormCreate(const TUpdateRecord& Record, const QString& WebSite);
  void LayOut();

  bool FDetails = false;
  bool FLaunchOffered = false;
};
