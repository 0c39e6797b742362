#pragma once
// The help window: one window showing a help page from the program's resources. ShowHelp
// (support/Vqs_sysutil.h) reaches it once InstallHelpViewer ran.

#include <QTextBrowser>

class TVqsHelpViewer : public QTextBrowser {
  Q_OBJECT
 public:
  explicit TVqsHelpViewer(QWidget* Parent = nullptr);
  void ShowTopic(const QString& TopicPath);
};

// Makes ShowHelp open a TVqsHelpViewer (closing the one opened before).
void InstallHelpViewer();
// The help window shown last, or nullptr.
TVqsHelpViewer* CurrentHelpViewer();

// Opens Folder in the desktop's file browser. False when nothing could open it.
bool OpenFolderInBrowser(const QString& Folder);
