#include "app/Lnz2_main.h"

#include "app/Lnz2_acqlink.h"
#include "app/Lnz2_app.h"
#include "app/Lnz2_artwork.h"
#include "app/Lnz2_configfile.h"
#include "app/Lnz2_selpsu.h"
#include "app/Lnz2_updater.h"
#include "control/Lnz2_psuctrl.h"
#include "links/Lnz2_telnet.h"
#include "app/Lnz2_respwinlink.h"
#include "remote/ui/Lnz2_remoteaccess.h"
#include "remote/ui/Lnz2_remotedlg.h"
#include "links/ui/Lnz2_testconn.h"
#include "setup/Lnz2_psulistsel.h"
#include "setup/Lnz2_setupdlg.h"
#include "stored/ui/Lnz2_storedhooks.h"
#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_proglog.h"
#include "support/Vqs_staletemp.h"
#include "support/Vqs_sysutil.h"
#include "support/ui/Vqs_logfile.h"
#include "window/Lnz2_psuwin.h"
#include "window/Lnz2_winhooks.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <memory>

TLnz2Main* Lnz2Main = nullptr;

namespace {

// The frame's client area with the program's picture in its top left corner, under the
// child windows.
class TLnz2MdiArea : public QMdiArea {
 public:
  explicit TLnz2MdiArea(QWidget* parent) : QMdiArea(parent), FPicture(Lnz2FramePicture()) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QMdiArea::paintEvent(e);
    QPainter p(viewport());
    p.drawPixmap(0, 0, FPicture);
  }

 private:
  QPixmap FPicture;
};

}  // namespace

TLnz2Main::TLnz2Main(const QStringList& Arguments, QWidget* Parent) : QMainWindow(Parent) {
  // Set first, like the form reference of the entry: code run during the creation (the
  // options dialog, log lines) may already reach the frame.
  Lnz2Main = this;
  SetLogSink([](const QString& Text, bool Announce) {
    if (!Lnz2Main) return;
    if (Announce)
      Lnz2Main->AnnounceLine(Text);
    else
      Lnz2Main->LogLine(Text);
  });
  BuildForm();
  InstallControllerWindowHooks();
  FormCreate(Arguments);
}

TLnz2Main::~TLnz2Main() {
  FRemote.reset();  // the server stops before the windows it serves go
  // The controller windows go first, while the frame they report to is still whole.
  const QList<TLnz2PsuWin*> windows = FControllers;
  FControllers.clear();
  for (TLnz2PsuWin* w : windows) {
    QMdiSubWindow* sub = SubWindowOf(w);
    delete (sub ? static_cast<QWidget*>(sub) : w);
  }
  if (Lnz2Main == this) {
    TLnz2PsuWinHooks& hooks = PsuWinHooks();
    hooks.MakeNetLink = nullptr;
    hooks.MemoryFolder = nullptr;
    hooks.OutputLogFolder = nullptr;
    hooks.MakeMemoryDialog = nullptr;
    hooks.MakeScratchpad = nullptr;
    hooks.SaveConfiguration = nullptr;
    hooks.MainWindow = nullptr;
    hooks.MakeResponseWindow = nullptr;
    hooks.ReconnectLostLinks = nullptr;
    SetLogSink(nullptr);
    Lnz2Main = nullptr;
  }
}

bool TLnz2Main::FamilyEnabled(int Family) const {
  return Family >= 0 && Family < FamilyCount && FOptions.FamilyEnabled[static_cast<size_t>(Family)];
}

void TLnz2Main::BuildForm() {
  setObjectName("Lnz2Main");
  setWindowTitle("LENZO");  // replaced by the version caption during the creation
  setWindowIcon(Lnz2ProgramIcon());
  resize(1000, 720);

  FMdiArea = new TLnz2MdiArea(this);
  FMdiArea->setObjectName("MdiArea");
  // A controller window placed beyond the frame's edge stays reachable.
  FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(FMdiArea);

  tmInit = new QTimer(this);
  tmInit->setObjectName("tmInit");
  tmInit->setSingleShot(true);
  tmInit->setInterval(InitDelayMs);
  connect(tmInit, &QTimer::timeout, this, &TLnz2Main::tmInitTimer);

  auto action = [this](const char* name, const QString& text) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    addAction(a);  // shortcuts work while the frame is active, with or without a menu entry
    return a;
  };
  acNew = action("acNew", "Add controller");
  acRemove = action("acRemove", "Remove controller");
  acRemove->setData(0);
  acEdit = action("acEdit", "Edit controller");
  acEdit->setData(1);
  acWrap = action("acWrap", "Wrap");
  acWrap->setStatusTip("Fit th emain window round the current power supply window");
  acWrap->setToolTip(acWrap->statusTip());
  acTrend = action("acTrend", "Trend");
  acTrend->setStatusTip("Read-back history of the active controller");
  acTrend->setToolTip(acTrend->statusTip());
  acZeroAllLive = action("acZeroAllLive", "Zero all live");
  acNewVer = action("acNewVer", "New version available");
  acNewVer->setVisible(false);
  Createlogfile1 = action("Createlogfile1", "Create log file");
  Createlogfile1->setCheckable(true);
  Createlogfile1->setChecked(FCreateLogFile);
  acReconnect = action("acReconnect", "Reconnect lost links");
  acReconnect->setCheckable(true);
  acReconnect->setChecked(true);
  acRemote = action("acRemote", "Remote access\u2026");
  Exit1 = action("Exit1", "E&xit");
  Tile1 = action("Tile1", "&Tile");
  Cascade1 = action("Cascade1", "&Cascade");
  // F1 is no shortcut of the frame: it reaches the frame (FormHelp) only when the window that has
  // the focus, such as a controller window with its own help page, did not answer it first.
  Index1 = action("Index1", "Help");
  Whatsnew1 = action("Whatsnew1", "What's new");
  Keepupdated1 = action("Keepupdated1", "Keep updated");
  Keepupdated1->setCheckable(true);
  About1 = action("About1", "About");

  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  File1 = bar->addMenu("&File");
  File1->setObjectName("File1");
  File1->addAction(acNew);
  File1->addAction(acRemove);
  File1->addAction(acEdit);
  File1->addAction(Createlogfile1);
  File1->addAction(acReconnect);
  File1->addAction(acRemote);
  File1->addAction(Exit1);
  Window1 = bar->addMenu("&Window");
  Window1->setObjectName("Window1");
  Window1->addAction(Tile1);
  Window1->addAction(Cascade1);
  Window1->addAction(acWrap);
  Window1->addAction(acTrend);
  Window1->setToolTipsVisible(true);
  connect(Window1, &QMenu::aboutToShow, this, &TLnz2Main::UpdateWindowList);
  Help1 = bar->addMenu("Help");
  Help1->setObjectName("Help1");
  Help1->addAction(Index1);
  Help1->addAction(Whatsnew1);
  Help1->addAction(Keepupdated1);
  Help1->addAction(About1);
  bar->addSeparator();
  bar->addAction(acNewVer);

  connect(acNew, &QAction::triggered, this, &TLnz2Main::acNewExecute);
  connect(acRemove, &QAction::triggered, this, [this] { acRemoveExecute(acRemove); });
  connect(acEdit, &QAction::triggered, this, [this] { acRemoveExecute(acEdit); });
  connect(acWrap, &QAction::triggered, this, &TLnz2Main::acWrapExecute);
  connect(acTrend, &QAction::triggered, this, &TLnz2Main::acTrendExecute);
  connect(acZeroAllLive, &QAction::triggered, this, &TLnz2Main::acZeroAllLiveExecute);
  connect(acNewVer, &QAction::triggered, this, &TLnz2Main::acNewVerExecute);
  connect(Createlogfile1, &QAction::triggered, this, &TLnz2Main::Createlogfile1Click);
  connect(acReconnect, &QAction::triggered, this, &TLnz2Main::acReconnectClick);
  connect(acRemote, &QAction::triggered, this, &TLnz2Main::acRemoteExecute);
  connect(Exit1, &QAction::triggered, this, &TLnz2Main::Exit1Click);
  connect(Tile1, &QAction::triggered, this, &TLnz2Main::Tile1Click);
  connect(Cascade1, &QAction::triggered, this, &TLnz2Main::Cascade1Click);
  connect(Index1, &QAction::triggered, this, &TLnz2Main::Index1Click);
  connect(Whatsnew1, &QAction::triggered, this, &TLnz2Main::Whatsnew1Click);
  connect(Keepupdated1, &QAction::triggered, this, &TLnz2Main::Keepupdated1Click);
  connect(About1, &QAction::triggered, this, &TLnz2Main::About1Click);
  acRemoveUpdate();
}

// ---------------------------------------------------------------------------------------------
// Creation

void TLnz2Main::FormCreate(const QStringList& Arguments) {
  // 1. The acquisition program's command has no menu entry, only its shortcut.
  acZeroAllLive->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Z));
  // 2.
  OpenAcquisitionLink();
  // 3.
  uint16_t words[4] = {0, 0, 0, 0};
  GetVersionInfo(words, 4, QString());
  for (size_t i = 0; i < 4; ++i) FVersionWords[i] = words[i];
  // 4. The release number is not shown.
  setWindowTitle("LENZO" + QString::number(FVersionWords[0]) + "." + FormatIntDigits(FVersionWords[1], 2) + " (" +
                 FormatIntDigits(FVersionWords[3], 3) + ")");
  // 5.
  PrepareFolders();
  // 6.
  ResetConfigurationFromCommandLine(Arguments);
  // 7.
  FOptions = ReadHardwareOptions(FOptionsFile);
  FRemote = std::make_unique<TLnz2RemoteAccess>(FOptionsFile);
  // 8.
  if (FOptions.EnabledCount() == 0) {
    int result = 0;
    {
      TLnz2SelPsu dlg(this, FOptions, FOptionsFile);
      result = dlg.exec();
    }
    if (result == mrClose) {
      // The creation still completes; the entry sees the request and ends the program.
      FTerminateRequested = true;
      QCoreApplication::quit();
    }
  }
  // 9. The configuration sets it when it is loaded.
  FKeepUpdated = false;
  // 10.
  tmInit->start();
}

void TLnz2Main::PrepareFolders() {
  if (FFoldersReady) return;
  QStringList list;
  bool ok = FindSystemFolders(&list, kCompanySubfolder, {}, true, true);
  if (ok && list.size() < 6) {
    // Somebody else ran the folder service before us and it handed back nothing: look again.
    ResetSystemFoldersReady();
    list.clear();
    ok = FindSystemFolders(&list, kCompanySubfolder, {}, true, true);
  }
  // On failure the service has told the operator; the program carries on with empty paths.
  if (!ok || list.size() < 6) return;
  FProgramFolder = list.at(sfProgram);
  FProfileFolder = list.at(sfProfile);
  FSettingsFolder = list.at(sfSettings);
  FLocalDataFolder = list.at(sfLocalData);
  FCommonDocumentsFolder = list.at(sfCommonDocuments);
  FDataFolder = list.at(sfData);

  FOperationLogFolder = FDataFolder + "Operation log files/";
  EnsureFolder(FOperationLogFolder);
  FOutputLogFolder = FDataFolder + "Output log files/";
  EnsureFolder(FOutputLogFolder);
  FOptionsFile = FSettingsFolder + kOptionsFileName;
  FConfigFile = FSettingsFolder + kConfigFileName;
  FMemoryFolder = FDataFolder + "Memory/";
  EnsureFolder(FMemoryFolder);
  // What a save cut short by a kill left behind.
  RemoveStaleTemporaries({FSettingsFolder, FOperationLogFolder, FMemoryFolder});
  FFoldersReady = true;
}

void TLnz2Main::ResetConfigurationFromCommandLine(const QStringList& Arguments) {
  for (const QString& arg : Arguments) {
    if (arg.toUpper() != "-R") continue;
    if (ShowMessageDlg("Really reset the configuration?", mtConfirmation, mbYes | mbNo, 0) != mrYes) continue;
    if (ShowMessageDlg("Are you sure? All hardware setup information will be lost!", mtWarning, mbYes | mbNo, 0) !=
        mrYes)
      continue;
    // Only these two files; the memory, scratchpad and log files stay.
    if (!FConfigFile.isEmpty()) QFile::remove(FConfigFile);
    if (!FOptionsFile.isEmpty()) QFile::remove(FOptionsFile);
  }
}

// ---------------------------------------------------------------------------------------------
// Delayed initialisation, about a second after creation when the frame is on screen

void TLnz2Main::tmInitTimer() {
  // 1.
  tmInit->stop();
  // 2.
  if (!FConfigFile.isEmpty() && QFile::exists(FConfigFile))
    TransferConfiguration(true, QString());
  else
    acNew->trigger();
  // 3.
  AutoConnectControllers();
  if (FRemote && FRemote->Options().Enabled) {
    const QString failure = FRemote->Start(FControllers);
    if (!failure.isEmpty()) {
      LogLine("Remote access could not start: " + failure);
      ShowMessageDlg("Remote access could not start: " + failure, mtWarning, mbOK, 0);
    }
  }
  // 4.
  Keepupdated1->setChecked(FKeepUpdated);
  Createlogfile1->setChecked(FCreateLogFile);
  acReconnect->setChecked(FReconnectLostLinks);
  // 5.
  ClearUpdateRecord();
  // 6. No effect when the configuration already opened the log.
  if (FCreateLogFile) StartLog();
  // 7. The check runs in the background; nothing waits for it.
  if (!FKeepUpdated) return;
  StartUpdateCheckNow();
}

// ---------------------------------------------------------------------------------------------
// Log

void TLnz2Main::StartLog() {
  // Without folders (the folder step failed) there is nowhere to keep a log: a log file must
  // never land in whatever the current folder happens to be.
  if (FLogFile || FOperationLogFolder.isEmpty()) return;
  FLogFile = new TVqsLogFile(this, FOperationLogFolder, QString());
  // The document window keeps the log window's own client size.
  const QSize client = FLogFile->size();
  QMdiSubWindow* sub = FMdiArea->addSubWindow(FLogFile);
  const QMargins frame = sub->contentsMargins();
  sub->resize(client.grownBy(frame));
  KeepNormalGeometry(sub);
  FLogFile->OpenLog();
  FLogFile->show();
  LogLine(windowTitle() + " started");
}

void TLnz2Main::LogLine(const QString& Text) {
  if (FLogFile) FLogFile->AddLine(Text, false);
}

void TLnz2Main::AnnounceLine(const QString& Text) {
  if (FLogFile) FLogFile->AddLine(Text, true);
}

bool TLnz2Main::SaveConfiguration() {
  if (FConfigFile.isEmpty()) return false;  // no settings folder: nothing can be kept
  return TransferConfiguration(false, QString());
}

// ---------------------------------------------------------------------------------------------
// Configuration file

// The frame as the configuration file sees it.
class TMainConfigTarget : public TConfigTarget {
 public:
  explicit TMainConfigTarget(TLnz2Main& Main) : M(Main) {}

  TWindowPlacement MainPlacement() override { return PlacementOf(&M); }
  void ApplyMainPlacement(const TWindowPlacement& P) override { ApplyFramePlacement(&M, P); }
  bool& CreateLogFileFlag() override { return M.FCreateLogFile; }
  bool& KeepUpdatedFlag() override { return M.FKeepUpdated; }
  bool* ReconnectLostLinksFlag() override { return &M.FReconnectLostLinks; }
  bool LogWindowOpen() override { return M.FLogFile != nullptr; }
  void StartLog() override { M.StartLog(); }
  TWindowPlacement LogPlacement() override { return PlacementOf(Frame(M.FLogFile)); }
  void ApplyLogPlacement(const TWindowPlacement& P) override {
    if (M.FLogFile) ApplyPlacement(Frame(M.FLogFile), P);
  }
  int ControllerCount() override { return static_cast<int>(M.FControllers.size()); }
  void ClearControllers() override {
    while (!M.FControllers.isEmpty()) M.DestroyControllerWindow(M.FControllers.last());
  }
  TCtrlDef ControllerDefinition(int i) override { return M.FControllers.at(i)->Definition; }
  int AddController(const TCtrlDef& Definition) override {
    M.AddControllerWindow(Definition);
    return ControllerCount() - 1;
  }
  TBeam ControllerBeam(int i) override {
    const TLnz2PsuWin* w = M.FControllers.at(i);
    return {w->BeamEnergy, w->IonMass, w->IonCharge};
  }
  void SetControllerBeam(int i, const TBeam& Beam) override {
    TLnz2PsuWin* w = M.FControllers.at(i);
    w->BeamEnergy = Beam.MeV;
    w->IonMass = Beam.ionA;
    w->IonCharge = Beam.ionQ;
  }
  bool* ControllerRemoteWrites(int i) override { return &M.FControllers.at(i)->RemoteWrites; }
  TWindowPlacement ControllerPlacement(int i) override { return PlacementOf(Frame(M.FControllers.at(i))); }
  void ApplyControllerPlacement(int i, const TWindowPlacement& P) override {
    // The stored rectangle places the window; its own layout decides how small it may be, so a
    // placement stored smaller (another platform's frame, a hand edit) never cuts controls off.
    QWidget* frame = Frame(M.FControllers.at(i));
    const QSize least = frame->size().expandedTo(frame->minimumSizeHint());
    TWindowPlacement p = P;
    if (PlacementIsPlausible(p)) {  // within limits: the sums below cannot overflow
      p.right = p.left + std::max(p.right - p.left, least.width());
      p.bottom = p.top + std::max(p.bottom - p.top, least.height());
    }
    ApplyPlacement(frame, p);
  }

 private:
  // Documents are placed by their document window.
  QWidget* Frame(QWidget* Child) const {
    QMdiSubWindow* sub = M.SubWindowOf(Child);
    return sub ? static_cast<QWidget*>(sub) : Child;
  }
  TLnz2Main& M;
};

bool TLnz2Main::TransferConfiguration(bool Load, const QString& FileName) {
  const QString file = FileName.isEmpty() ? FConfigFile : FileName;
  if (file.isEmpty()) return false;
  TMainConfigTarget target(*this);
  const bool last = ::TransferConfiguration(Load, file, target);
  if (Load) {
    acRemoveUpdate();
    for (TLnz2PsuWin* w : FControllers) w->UpdateRemoteMarker();
  }
  return last;
}

// ---------------------------------------------------------------------------------------------
// Controller windows

QMdiSubWindow* TLnz2Main::SubWindowOf(const QWidget* Child) const {
  return Child ? qobject_cast<QMdiSubWindow*>(Child->parentWidget()) : nullptr;
}

TLnz2PsuWin* TLnz2Main::AddControllerWindow(const TCtrlDef& Definition) {
  auto* w = new TLnz2PsuWin(nullptr, Definition);
  // The document window keeps the controller window's own client size.
  const QSize client = w->size();
  QMdiSubWindow* sub = FMdiArea->addSubWindow(w);
  sub->resize(client.grownBy(sub->contentsMargins()));
  KeepNormalGeometry(sub);
  FControllers.append(w);
  sub->show();
  acRemoveUpdate();
  return w;
}

void TLnz2Main::DestroyControllerWindow(TLnz2PsuWin* Window) {
  if (!FControllers.removeOne(Window)) return;
  QMdiSubWindow* sub = SubWindowOf(Window);
  delete (sub ? static_cast<QWidget*>(sub) : Window);
  acRemoveUpdate();
}

void TLnz2Main::InstallControllerWindowHooks() {
  TLnz2PsuWinHooks& hooks = PsuWinHooks();
  hooks.MemoryFolder = [this] { return FMemoryFolder; };
  hooks.OutputLogFolder = [this] { return FOutputLogFolder; };
  // The window's "Connect on startup" box.
  hooks.SaveConfiguration = [this] { SaveConfiguration(); };
  hooks.MainWindow = [this]() -> QWidget* { return this; };
  hooks.MakeResponseWindow = [](QWidget* Owner) { return MakeResponseWindow(Owner); };
  hooks.ReconnectLostLinks = [this] { return FReconnectLostLinks; };
  InstallStoredSettingsHooks(hooks);
}

void TLnz2Main::AutoConnectControllers() {
  const QList<TLnz2PsuWin*> windows = FControllers;
  for (TLnz2PsuWin* w : windows) {
    if (!FControllers.contains(w)) continue;  // removed while an earlier one connected
    const bool wanted = w->Engine && w->Definition.ConnectOnStartup;
    const bool connected = w->AutoConnect();
    // A connection made for the operator is logged like one made with the Connect button.
    if (wanted) {
      // A failure is shown with its cause, as after the Connect button.
      if (connected) LogLine("Connected to " + ReadText(w->Definition.LongDescr));
      else w->ReportConnectFailure();
    }
    w->Refresh();
  }
}

void TLnz2Main::RunControllerCloseHandling() {
  const QList<TLnz2PsuWin*> windows = FControllers;
  for (TLnz2PsuWin* w : windows)
    if (FControllers.contains(w)) w->FormCloseQuery();
}

TSetupDlgOptions TLnz2Main::SetupDlgOptions() const {
  TSetupDlgOptions options;
  for (int i = 0; i < FamilyCount; ++i) options.FamilyEnabled[i] = FamilyEnabled(i);
  options.VirtualOption = VirtualOption();
  options.SettingsFolder = FSettingsFolder;
  options.TestConnection = [](QWidget* Owner, int Link, TCtrlDef& Working) {
    TLnz2TestConn terminal(Owner, Link, Working);
    terminal.exec();
  };
  return options;
}

// ---------------------------------------------------------------------------------------------
// Closing

void TLnz2Main::closeEvent(QCloseEvent* e) {
  if (FormCloseQuery())
    e->accept();
  else
    e->ignore();
}

bool TLnz2Main::FormCloseQuery() {
  bool install = false;
  // The question comes before the controller windows are closed: an operator who cancels keeps
  // every controller connected and in the state it was.
  if (!FLeaveConfirmed) {
    if (UpdateStatus() != 0) {
      const int r = ShowUpdateQuery();
      if (r == mrYes) {
        FLeaveConfirmed = true;
        install = true;
      } else if (r == mrNo) {
        FLeaveConfirmed = true;
      } else {
        return false;
      }
    } else {
      if (ShowMessageDlg("Really leave LENZO_20?", mtConfirmation, mbOK | mbCancel, 0) != mrOk) return false;
      FLeaveConfirmed = true;
    }
  }
  // No remote write may reach a controller while it closes.
  if (FRemote) FRemote->Stop("the program is closing");
  RunControllerCloseHandling();
  SaveConfiguration();
  if (install) LaunchDownloadedInstaller();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Menu commands that need nothing beyond the frame

void TLnz2Main::Createlogfile1Click() {
  FCreateLogFile = !FCreateLogFile;
  Createlogfile1->setChecked(FCreateLogFile);
  if (FCreateLogFile && !FLogFile) {
    StartLog();
  } else if (!FCreateLogFile && FLogFile) {
    LogLine("Log file closed by user");
    TVqsLogFile* log = FLogFile;
    FLogFile = nullptr;
    log->CloseLog();
  }
  SaveConfiguration();
}

void TLnz2Main::acReconnectClick() {
  FReconnectLostLinks = !FReconnectLostLinks;
  acReconnect->setChecked(FReconnectLostLinks);
  SaveConfiguration();
}

void TLnz2Main::acRemoteExecute() {
  if (!FRemote) return;
  TRemoteOptions chosen;
  {
    TLnz2RemoteDlg dialog(this, FRemote->Options(), FRemote->StateText());
    if (dialog.exec() != QDialog::Accepted) return;
    chosen = dialog.Options();
  }
  const QString told = FRemote->Apply(chosen, FControllers);
  if (!told.isEmpty()) ShowMessageDlg(told, mtInformation, mbOK, 0);
}

void TLnz2Main::CloseBySystem(const QString& Reason) {
  LogLine(windowTitle() + " closing: " + Reason);
  // As when the operator leaves, without the question: every controller window's close
  // handling, then the configuration.
  FLeaveConfirmed = true;
  // A modal dialog would hold the close back: it is cancelled first.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();
    if (QApplication::activeModalWidget() == modal) break;
  }
  if (close()) QCoreApplication::quit();
}

void TLnz2Main::UpdateWindowList() {
  for (QAction* a : FWindowListActions) {
    Window1->removeAction(a);
    delete a;
  }
  FWindowListActions.clear();
  const QList<QMdiSubWindow*> windows = FMdiArea->subWindowList();
  if (windows.isEmpty()) return;
  FWindowListActions << Window1->addSeparator();
  int n = 0;
  for (QMdiSubWindow* sub : windows) {
    ++n;
    const QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
    QAction* a = Window1->addAction((n < 10 ? "&" + QString::number(n) : QString::number(n)) + " " + title);
    a->setCheckable(true);
    a->setChecked(sub == FMdiArea->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, sub] {
      if (!FMdiArea->subWindowList().contains(sub)) return;
      if (sub->isMinimized()) sub->showNormal();
      FMdiArea->setActiveSubWindow(sub);
    });
    FWindowListActions << a;
  }
}

void TLnz2Main::Keepupdated1Click() {
  // Takes effect at the next start.
  FKeepUpdated = !FKeepUpdated;
  Keepupdated1->setChecked(FKeepUpdated);
  SaveConfiguration();
}

void TLnz2Main::Exit1Click() { close(); }

void TLnz2Main::Tile1Click() { FMdiArea->tileSubWindows(); }

void TLnz2Main::Cascade1Click() { FMdiArea->cascadeSubWindows(); }

void TLnz2Main::Index1Click() { ShowHelp(HelpContext, QString()); }

void TLnz2Main::FormHelp() { ShowHelp(HelpContext, QString()); }

void TLnz2Main::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
    FormHelp();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

void TLnz2Main::Whatsnew1Click() { ShowHelp(WhatsNewHelpContext, QString()); }

void TLnz2Main::About1Click() {
  TLnz2About about(this, FVersionWords);
  about.exec();
}

void TLnz2Main::acNewVerExecute() {
  if (ShowMessageDlg("A new version of LENZO 2.1 has been downloaded.  Close the program now to install it?",
                     mtWarning, mbYes | mbNo, 0) == mrYes)
    close();
}

void TLnz2Main::acRemoveUpdate() {
  const bool any = !FControllers.isEmpty();
  acRemove->setEnabled(any);
  acEdit->setEnabled(any);
}

void TLnz2Main::acNewExecute() {
  TCtrlDef definition = NewControllerDefaults();
  int result = 0;
  {
    TLnz2SetupDlg dialog(this, definition, SetupDlgOptions());
    dialog.setWindowTitle("Define " + ReadText(definition.LongDescr));
    result = dialog.exec();
  }
  if (result != QDialog::Accepted) return;
  AddControllerWindow(definition);
  SaveConfiguration();
  acWrapExecute();
  LogLine("Create controller: " + ReadText(definition.LongDescr));
}

void TLnz2Main::acRemoveExecute(QAction* Sender) {
  const bool edit = Sender && Sender->data().toInt() == 1;
  const QList<TLnz2PsuWin*> selection = ChooseControllers(edit);
  if (edit)
    EditControllers(selection);
  else
    RemoveControllers(selection);
}

QList<TLnz2PsuWin*> TLnz2Main::ChooseControllers(bool Edit) {
  if (FControllers.size() <= 1) return FControllers;
  QList<TPsuListEntry> entries;
  for (TLnz2PsuWin* w : FControllers) entries.append({w->windowTitle(), w});
  QList<QWidget*> chosen;
  int result = 0;
  {
    TLnz2PsuListSel dialog(this, entries, chosen);
    if (Edit) {
      dialog.setWindowTitle("Select power supply interface to edit");
      dialog.bnSel->setText("Edit");
    }
    result = dialog.exec();
  }
  QList<TLnz2PsuWin*> selection;
  if (result != QDialog::Accepted) return selection;
  for (QWidget* c : chosen)
    for (TLnz2PsuWin* w : FControllers)
      if (w == c) selection.append(w);
  return selection;
}

void TLnz2Main::RemoveControllers(const QList<TLnz2PsuWin*>& Selection) {
  for (qsizetype i = Selection.size() - 1; i >= 0; --i) {
    TLnz2PsuWin* w = Selection.at(i);
    if (!FControllers.contains(w)) continue;
    const QString caption = w->windowTitle();
    if (ShowMessageDlg("Really remove controller [" + caption + "] ?", mtWarning, mbYes | mbNo, 0) != mrYes) continue;
    w->DisconnectController();
    DestroyControllerWindow(w);
    SaveConfiguration();
    LogLine("Controller removed: " + caption);
  }
}

void TLnz2Main::EditControllers(const QList<TLnz2PsuWin*>& Selection) {
  for (qsizetype i = Selection.size() - 1; i >= 0; --i) {
    TLnz2PsuWin* w = Selection.at(i);
    if (!FControllers.contains(w)) continue;
    TCtrlDef definition = w->Definition;
    int result = 0;
    {
      TLnz2SetupDlg dialog(this, definition, SetupDlgOptions());
      dialog.setWindowTitle("Edit " + ReadText(definition.LongDescr));
      result = dialog.exec();
    }
    if (result != QDialog::Accepted) continue;
    // A controller connected before the edit (or retrying a lost link) is connected after it.
    const bool wasConnected = (w->Engine && w->Engine->IsConnected(3)) || w->Reconnecting();
    w->DisconnectController();
    w->ApplyDefinition(definition);
    w->Refresh();  // the display follows the disconnect at once, not only at the next connect
    SaveConfiguration();
    LogLine("Edit controller: " + w->windowTitle());
    if (wasConnected && !(w->Engine && w->Engine->IsConnected(3))) w->ConnectForOperator();
  }
}

TLnz2PsuWin* TLnz2Main::ActiveController() const {
  const QMdiSubWindow* active = FMdiArea->activeSubWindow();
  for (TLnz2PsuWin* w : FControllers)
    if (active && SubWindowOf(w) == active) return w;
  return FControllers.isEmpty() ? nullptr : FControllers.last();
}

void TLnz2Main::acTrendExecute() {
  if (TLnz2PsuWin* w = ActiveController()) w->bnTrendClick();
}

void TLnz2Main::acWrapExecute() {
  TLnz2PsuWin* target = ActiveController();
  if (!target) return;
  QMdiSubWindow* sub = SubWindowOf(target);
  if (!sub) return;
  sub->showMaximized();
  // The frame's client area becomes the controller window's own client size: the maximised
  // window then fills it exactly. Measured on the document area without its scroll bars, which
  // a window larger than the area brings up.
  QSize wanted = target->minimumSize();
  if (wanted.isEmpty()) wanted = target->size();
  const QMargins around = sub->contentsMargins();
  wanted += QSize(around.left() + around.right(), around.top() + around.bottom());
  if (isMaximized() || isFullScreen()) showNormal();
  resize(size() + (wanted - FMdiArea->contentsRect().size()));
}

// ---------------------------------------------------------------------------------------------
// HOOKS FOR LATER PIECES. Each function below is the one place where a piece that is not built
// yet joins the frame. Until then each does nothing (or the least that keeps the frame sound).

// Acquisition program link: look for ACQSV / ACQSVW32R4 / ACQSVW32R5 among the running
// processes and open the "psuCmd" conversation. Its absence is no error and says nothing.
void TLnz2Main::OpenAcquisitionLink() {
  FAcqLink = std::make_unique<TLnz2AcqLink>();
  FAcquisitionLinkOpen = FAcqLink->Open();
}

// The command item has no name, so the command reaches nobody; false means nothing was delivered.
bool TLnz2Main::SendAcquisitionCommand(const QString& Command) {
  return FAcqLink && FAcqLink->SetItemText(Command);
}

// Alt+Z: hands the command "Z" to the acquisition link's command item.
void TLnz2Main::acZeroAllLiveExecute() { SendAcquisitionCommand("Z"); }

// Update check: cleared at start-up, started when "Keep updated" is set, read when closing.
void TLnz2Main::ClearUpdateRecord() {
  if (!FUpdater) FUpdater = std::make_unique<TLnz2Updater>();
  FUpdater->Clear();
}

void TLnz2Main::StartUpdateCheckNow() {
  if (!FUpdater) FUpdater = std::make_unique<TLnz2Updater>();
  // Runs on the user-interface thread: the check hands its notice over.
  FUpdater->Start(FSettingsFolder, FOptionsFile, [this] { acNewVer->setVisible(true); });
}

int TLnz2Main::UpdateStatus() const { return FUpdater ? static_cast<int>(FUpdater->Status()) : 0; }

int TLnz2Main::ShowUpdateQuery() { return FUpdater ? FUpdater->Query(this) : mrCancel; }

// The installer starts once the program has closed (when the frame is destroyed).
void TLnz2Main::LaunchDownloadedInstaller() {
  if (FUpdater && !FUpdater->ScheduleLaunch())
    ShowMessageDlg("The downloaded installer has changed since it was checked and is not started.", mtError, mbOK, 0);
}
