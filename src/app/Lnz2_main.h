#pragma once
// The program's frame: a multi-document main window holding the controller windows, the
// operation log window and the dialogs. It prepares the folders, reads the hardware options,
// loads the configuration one second after start and asks before the program ends.

#include "app/Lnz2_about.h"
#include "app/Lnz2_options.h"
#include "control/Lnz2_ctrldef.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QCloseEvent;
class QKeyEvent;
class QMdiArea;
class QMenu;
class QMdiSubWindow;
class QTimer;
class TLnz2PsuWin;
class TLnz2AcqLink;
class TLnz2Updater;
class TLnz2RemoteAccess;
class TVqsLogFile;
struct TSetupDlgOptions;

class TLnz2Main : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 20;
  static constexpr int WhatsNewHelpContext = 180;
  static constexpr int InitDelayMs = 1000;

  // Arguments: the command-line parameters after the program name. Runs the whole creation
  // (FormCreate), which may show the reset questions and the hardware options dialog.
  explicit TLnz2Main(const QStringList& Arguments, QWidget* Parent = nullptr);
  ~TLnz2Main() override;

  // --- Operations other parts call ---
  // Writes the whole configuration file now. True when it was written.
  bool SaveConfiguration();
  // Into the operation log when it is open; nothing otherwise. AnnounceLine also shows the text.
  void LogLine(const QString& Text);
  void AnnounceLine(const QString& Text);
  // Opens the operation log window (when none is open) and writes caption + " started".
  void StartLog();
  // Loads (Load true) or saves the whole configuration; FileName empty = ConfigFile. True when
  // the last key was transferred.
  bool TransferConfiguration(bool Load, const QString& FileName);

  // The document window holding a controller window or the log window (null when none).
  QMdiSubWindow* SubWindowOf(const QWidget* Child) const;
  // The setup dialog's view of the hardware options and folders.
  TSetupDlgOptions SetupDlgOptions() const;

  // --- Read access ---
  const QList<TLnz2PsuWin*>& Controllers() const { return FControllers; }
  const TVersionWords& VersionWords() const { return FVersionWords; }
  const QString& ProgramFolder() const { return FProgramFolder; }
  const QString& ProfileFolder() const { return FProfileFolder; }
  const QString& SettingsFolder() const { return FSettingsFolder; }
  const QString& LocalDataFolder() const { return FLocalDataFolder; }
  const QString& CommonDocumentsFolder() const { return FCommonDocumentsFolder; }
  const QString& DataFolder() const { return FDataFolder; }
  const QString& OperationLogFolder() const { return FOperationLogFolder; }
  const QString& OutputLogFolder() const { return FOutputLogFolder; }
  const QString& MemoryFolder() const { return FMemoryFolder; }
  const QString& OptionsFile() const { return FOptionsFile; }
  const QString& ConfigFile() const { return FConfigFile; }
  bool FoldersReady() const { return FFoldersReady; }
  const THardwareOptions& HardwareOptions() const { return FOptions; }
  bool FamilyEnabled(int Family) const;
  bool VirtualOption() const { return FOptions.VirtualOption; }
  bool KeepUpdated() const { return FKeepUpdated; }
  bool ReconnectLostLinks() const { return FReconnectLostLinks; }
  bool CreateLogFile() const { return FCreateLogFile; }
  bool LeaveConfirmed() const { return FLeaveConfirmed; }
  bool AcquisitionLinkOpen() const { return FAcquisitionLinkOpen; }
  TVqsLogFile* LogFile() const { return FLogFile; }
  TLnz2Updater* Updater() const { return FUpdater.get(); }
  TLnz2AcqLink* AcquisitionLink() const { return FAcqLink.get(); }
  QMdiArea* MdiArea() const { return FMdiArea; }
  // The creation asked the application to end (Close in the hardware options dialog): the
  // program entry then leaves without showing the window or running the message loop.
  bool TerminateRequested() const { return FTerminateRequested; }

  // --- Form parts (objectNames as the member names) ---
  QTimer* tmInit = nullptr;
  QMenu* File1 = nullptr;
  QMenu* Window1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* acNew = nullptr;
  QAction* acRemove = nullptr;
  QAction* acEdit = nullptr;
  QAction* acWrap = nullptr;
  QAction* acTrend = nullptr;
  QAction* acZeroAllLive = nullptr;
  QAction* acNewVer = nullptr;
  QAction* Createlogfile1 = nullptr;
  QAction* acReconnect = nullptr;
  QAction* acRemote = nullptr;  // "Remote access…"
  QAction* Exit1 = nullptr;
  QAction* Tile1 = nullptr;
  QAction* Cascade1 = nullptr;
  QAction* Index1 = nullptr;
  QAction* Whatsnew1 = nullptr;
  QAction* Keepupdated1 = nullptr;
  QAction* About1 = nullptr;

  // --- Handlers ---
  void tmInitTimer();
  void Createlogfile1Click();
  void acReconnectClick();
  void acRemoteExecute();
  TLnz2RemoteAccess* RemoteAccess() const { return FRemote.get(); }
  // Stopped by the system (a signal): closes as when the operator leaves, without the question;
  // Reason is logged.
  void CloseBySystem(const QString& Reason);
  void Keepupdated1Click();
  void Exit1Click();
  void Tile1Click();
  void Cascade1Click();
  void Index1Click();
  void FormHelp();  // F1 in the frame or in a window inside it without a help page of its own
  void Whatsnew1Click();
  void About1Click();
  void acNewVerExecute();
  void acRemoveUpdate();
  void acNewExecute();
  // "Remove controller" (tag 0) and "Edit controller" (tag 1).
  void acRemoveExecute(QAction* Sender);
  void acTrendExecute();
  // The controller window that is active in the frame, else the last one (null without any).
  TLnz2PsuWin* ActiveController() const;
  void acWrapExecute();
  void acZeroAllLiveExecute();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildForm();
  void FormCreate(const QStringList& Arguments);
  void PrepareFolders();
  void ResetConfigurationFromCommandLine(const QStringList& Arguments);
  // The close decision; true = the window may close.
  bool FormCloseQuery();

  friend class TMainConfigTarget;
  // A controller window for Definition in the MDI area, appended to Controllers and shown.
  TLnz2PsuWin* AddControllerWindow(const TCtrlDef& Definition);
  // Destroys a controller window (its engine with it) and takes it out of Controllers.
  void DestroyControllerWindow(TLnz2PsuWin* Window);
  void RemoveControllers(const QList<TLnz2PsuWin*>& Selection);
  void EditControllers(const QList<TLnz2PsuWin*>& Selection);
  // The windows chosen for "Remove controller" / "Edit controller" (empty: cancelled).
  QList<TLnz2PsuWin*> ChooseControllers(bool Edit);
  void InstallControllerWindowHooks();
  void AutoConnectControllers();
  void RunControllerCloseHandling();
  // The Window menu's list of open windows, rebuilt each time it opens.
  void UpdateWindowList();

  // Later pieces, reached only through these (see the hook section of the .cpp).
  void OpenAcquisitionLink();
  bool SendAcquisitionCommand(const QString& Command);
  void ClearUpdateRecord();
  void StartUpdateCheckNow();
  int UpdateStatus() const;
  int ShowUpdateQuery();
  void LaunchDownloadedInstaller();

  QMdiArea* FMdiArea = nullptr;
  QList<TLnz2PsuWin*> FControllers;
  TVersionWords FVersionWords{};
  QString FProgramFolder, FProfileFolder, FSettingsFolder, FLocalDataFolder, FCommonDocumentsFolder, FDataFolder;
  QString FOperationLogFolder, FOutputLogFolder, FOptionsFile, FMemoryFolder, FConfigFile;
  bool FFoldersReady = false;
  THardwareOptions FOptions;
  bool FKeepUpdated = false;
  bool FReconnectLostLinks = true;
  QList<QAction*> FWindowListActions;
  bool FCreateLogFile = true;  // a new installation writes the operation log
  bool FLeaveConfirmed = false;
  bool FAcquisitionLinkOpen = false;
  bool FTerminateRequested = false;
  TVqsLogFile* FLogFile = nullptr;
  std::unique_ptr<TLnz2AcqLink> FAcqLink;
  std::unique_ptr<TLnz2Updater> FUpdater;
  std::unique_ptr<TLnz2RemoteAccess> FRemote;
};

// The one main window of the program; set while it exists. Other windows reach the frame
// through it.
extern TLnz2Main* Lnz2Main;
