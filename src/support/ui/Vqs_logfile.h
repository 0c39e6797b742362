#pragma once
// The operation log window: a document window of the main frame showing the day's log lines,
// with a button that opens the log folder. The files themselves are TVqsLogBook's.
// Closing the window with its own close box only minimises it; CloseLog ends it.

#include <QWidget>

#include <functional>

#include "support/Vqs_logbook.h"

class QPlainTextEdit;
class QPushButton;

class TVqsLogFile : public QWidget {
  Q_OBJECT
 public:
  // LogFolder with or without trailing "/"; ImportFile empty for none. Opens nothing.
  TVqsLogFile(QWidget* Owner, const QString& LogFolder, const QString& ImportFile);

  // See TVqsLogBook::OpenLog / AddLine. The caption becomes "Log file " + the file's name.
  bool OpenLog();
  int AddLine(const QString& Text, bool Announce);

  // Ends the log window for good: closes it (and its MDI sub-window) and deletes it later.
  void CloseLog();

  TVqsLogBook& Log() { return log_; }
  QString LogFolder() const { return log_.LogFolder(); }
  QString ImportFile() const { return log_.ImportFile(); }
  QString LogFileName() const { return log_.LogFileName(); }
  QDate OpenDate() const { return log_.OpenDate(); }

  // Lays the memo and the button out for the current size.
  void FormResize();

  QPlainTextEdit* mm;
  QPushButton* bnOpen;
  // What bnOpen does with the log folder; tests replace it.
  std::function<void(const QString& Folder)> FolderOpener;

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void bnOpenClick();
  void FormShow();
  void Reload();

  TVqsLogBook log_;
  bool closing_ = false;
};
