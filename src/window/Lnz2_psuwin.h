#pragma once
// The window of one configured controller: a child of the main window's MDI area. It owns its
// copy of the controller definition and the controller engine, shows the two supply currents
// (and lens strength and astigmatism) in four current spinners, shows the connection,
// control-mode and output state, and hands the operator's actions to the engine.

#include <QWidget>

#include <array>
#include <memory>

#include "control/Lnz2_ctrldef.h"
#include "control/Lnz2_owner.h"
#include "links/Lnz2_linkif.h"
#include "window/Lnz2_spinner.h"
#include "window/Lnz2_winhooks.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QTcpSocket;
class QTimer;
class TLnz2Led;
class TLnz2PsuCtrl;
class TLnz2PsuThread;
class TLnz2Reconnect;
class TLnz2PsuTrend;

class TLnz2PsuWin : public QWidget,
                    public TLnz2PsuOwner,
                    public TLinkReceiver,
                    public TLnz2SpinnerOwner,
                    public TLnz2SettingsTarget {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 120;

  // The definition is copied whole; the engine is created at once (FormCreate).
  TLnz2PsuWin(QWidget* Owner, const TCtrlDef& Definition);
  ~TLnz2PsuWin() override;

  // --- operations for the main window ---
  bool AutoConnect();
  bool ConnectController();
  bool DisconnectController();
  void ApplyDefinition(const TCtrlDef& NewDefinition);
  void Refresh() override;
  void SetLocked(bool L);
  bool Locked() const { return locked_; }
  // The close handling: records the settings, zeroes when asked to, disconnects, deletes the
  // engine. The close itself is always allowed.
  bool FormCloseQuery();

  // --- commands ---
  void ApplySettings(const double* Values, int ValueCount) override;
  void ZeroCurrents();
  void SpinnerStepped(int Index, double Value) override;
  bool SpinnerAccepts(int Index, double Value) override;

  // --- event handlers (also callable as the operator's actions) ---
  void bnConnectClick();
  void tbControlChange(int Position);
  void bnSwOnClick(int Tag);
  void bnZeroClick();
  void bnMemClick();
  void bnScratchClick();
  void bnTrendClick();
  void bnRescaleClick();
  void pgcChange(int Index);
  void tmDrawTimer();
  void cbConnAutoClick(bool Checked);
  void telnetDataAvailableX(const std::string& Data);
  void FormResize();

  // --- TLnz2SettingsTarget ---
  QWidget* TargetWidget() override { return this; }
  const TCtrlDef& ControllerDefinition() const override { return Definition; }
  TLnz2Beam PresentBeam() const override { return {BeamEnergy, IonMass, IonCharge}; }
  double ReadbackCurrent(int i) const override;

  // --- TLnz2PsuOwner ---
  TLinkReceiver* LinkReceiver() override { return this; }
  void StartRefreshTimer() override;
  void StopRefreshTimer() override;
  void SetConnectionIndicator(bool Ok) override;
  void SetOwnerEnabled(bool Enabled) override { setEnabled(Enabled); }
  TLnz2ResponseView* ResponseView() override;
  // Kept for the one box that reports the failed connection, with its cause.
  void LinkOpenFailed(const QString& Cause) override { openFailure_ = Cause; }
  void LinkLostReported(const QString& Cause) override;

  // --- TLinkReceiver (serial link notifications, on the user-interface thread) ---
  void LinkChar(int Byte, int MessageId) override;
  void LinkLine(int Length, int MessageId) override;
  void LinkOverflow(int MessageId) override;
  void LinkLost(int MessageId) override;

  // Strength and astigmatism from two supply currents, and back (by AstigIsAmps).
  double StrengthOf(double I1, double I2) const { return (I1 + I2) * 0.5; }
  // Astigmatism of two currents; in percent mode relative to the strength now shown.
  double AstigOf(double I1, double I2, double ShownS) const;
  // Set values of the strength page from two set currents.
  void ShowSetStrengthAstig(double I1, double I2);
  void CurrentsOf(double S, double A, double& I1, double& I2) const;
  // The two currents a step of spinner Index (2 strength, 3 astigmatism) to Value asks for.
  void TargetCurrents(int Index, double Value, double& I1, double& I2) const;

  // The operator's connect (Connect button, after an edit): the "Connecting" notice, the
  // connection, and on failure one box with the cause. A window without an engine gets one.
  bool ConnectForOperator();
  // After a connection that failed: stops what it started, logs and shows "Problem connecting
  // to" the controller with the cause, in one box.
  void ReportConnectFailure();
  // Why the last connection attempt failed, in words for the operator.
  QString ConnectFailureCause() const;
  // While the link that was lost is being reopened.
  bool Reconnecting() const;

  // Every controller window of the program (to name the one that holds a port).
  static const QList<TLnz2PsuWin*>& AllWindows();

  // --- state ---
  TCtrlDef Definition;
  // A link that was connected has been lost and neither a new connection nor the operator's
  // "Disconnect" has ended that state: the lamp is red, the readbacks are stale.
  bool LinkDown = false;
  std::unique_ptr<TLnz2Reconnect> Reconnector;
  std::unique_ptr<TLnz2PsuCtrl> Engine;
  std::array<TLnz2Spinner*, 4> Spinners{};
  bool LastConnected = false;
  int LastTrackPosition = 2;
  bool TrackUpdating = false;
  bool ReconnectNeeded = false;
  bool RefreshBusy = false;
  int LastChanged = -1;
  double BeamEnergy = 0;
  double IonMass = 0;
  double IonCharge = 0;
  std::unique_ptr<TLnz2MemoryDialogLink> MemoryDialog;
  std::unique_ptr<TLnz2ScratchpadLink> Scratchpad;
  std::unique_ptr<TLnz2ResponseLink> ResponseWindow;
  std::unique_ptr<TLnz2PsuThread> PollThread;
  std::unique_ptr<TNetLink> telnet;
  std::unique_ptr<TLnz2PsuTrend> Trend;

  // --- controls ---
  QTabWidget* pgc;
  QWidget* TabSheet2;  // "Currents"
  QWidget* TabSheet1;  // "Strength-Astig"
  TLnz2Spinner* sp0;
  TLnz2Spinner* sp1;
  TLnz2Spinner* sp2;
  TLnz2Spinner* sp3;
  QGroupBox* gbSettings;
  QPushButton* bnConnect;
  TLnz2Led* ledOn;
  QLabel* lbLink;  // "Reconnecting…" / "Link lost"
  QCheckBox* cbDiag;
  QPushButton* bnTrend;
  QCheckBox* cbConnAuto;
  QGroupBox* gbControl;
  QSlider* tbControl;
  TLnz2Led* ledLock;
  TLnz2Led* ledRem;
  TLnz2Led* ledMan;
  QGroupBox* gbOutput;
  QPushButton* AbColBitBtn1;  // row 1 "On", Tag 0
  QPushButton* AbColBitBtn2;  // row 1 "Off", Tag 1
  QPushButton* AbColBitBtn4;  // row 2 "On", Tag 10
  QPushButton* AbColBitBtn3;  // row 2 "Off", Tag 11
  TLnz2Led* ldOn1;
  TLnz2Led* ldOn2;
  QGroupBox* gbMem;
  QPushButton* bnMem;
  QPushButton* bnZero;
  QPushButton* bnRescale;
  QPushButton* bnScratch;
  QTimer* tmDraw;

  // Longest wait for queued zero commands to leave before the close handling disconnects.
  static constexpr int ZeroFlushLimitMs = 3000;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildControls();
  // Hands the present state to the output log (and an open trend window).
  void RecordOutput();
  void FormCreate();
  // Spinner captions, digits and limits, caption, power box and page from the definition.
  void ApplyDefinitionToControls();
  // The display of a controller that is not connected: zeroed, locked, lamps off.
  void ShowDisconnected();
  void HandleLinkLost(const QString& Cause, bool Announce);
  bool TryReconnect();
  // For a network link: true when the peer has answered a knock since the last attempt. A
  // peer that answers nothing would otherwise hold the window for the whole connect timeout at
  // every attempt; the knock does not wait, and the attempt follows its answer.
  bool PeerAnswered();
  void StopReconnecting();
  // Queued set commands are dropped: nothing the operator no longer sees goes out later.
  void DropQueuedCommands();
  // The set digits take the supply's present currents (the window is about to unlock).
  void ShowPresentDemand();
  bool ModeChangeSettled() const;
  void FlushZeroCommands();
  void SetTrackPosition(int Position);
  QString LogName() const;

  bool locked_ = false;
  QString openFailure_;
  // Replies read when the link was last reopened on its own: a loss before any new reply is
  // the same failure going on, not a new one to announce.
  long repliesAtReconnect_ = -1;
  bool lossQueued_ = false;
  std::unique_ptr<QTcpSocket> knock_;
  bool knockAnswered_ = false;
  // When the operator last moved the track bar (ms since the epoch; 0 none).
  qint64 modeAskedAtMs_ = 0;
  QLabel* lbRow1_ = nullptr;
  QLabel* lbRow2_ = nullptr;
  std::array<QLabel*, 3> lbModes_{};
};
