#include "window/Lnz2_psuwin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTcpSocket>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "control/Lnz2_psuctrl.h"
#include "control/Lnz2_psuthread.h"
#include "links/Lnz2_telnet.h"
#include "links/Scommmain.h"
#include "stored/Lnz2_storedfiles.h"
#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_notice.h"
#include "support/Vqs_proglog.h"
#include "support/Vqs_sysutil.h"
#include "window/Lnz2_digit.h"
#include "window/Lnz2_led.h"
#include "window/Lnz2_numdisp.h"
#include "window/Lnz2_reconnect.h"
#include "window/Lnz2_psutrend.h"
#include "window/Lnz2_rescale.h"

TLnz2PsuWinHooks& PsuWinHooks() {
  static TLnz2PsuWinHooks hooks;
  return hooks;
}

namespace {
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kAqua(0, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kButtonShadow(160, 160, 160);
const QColor kSkyBlue(166, 202, 240);
const QColor kReadbackGrey(128, 128, 128);

constexpr int kSpinnerLeft = 8;  // spinner's place inside its page
constexpr int kSpinnerTop = 8;
constexpr int kSideWidth = 214;  // the connection and control column

QString ColouredButtonStyle(const QColor& face) {
  const QColor light = face.lighter(150), dark = face.darker(160);
  return QStringLiteral(
             "QPushButton { background-color: %1; color: yellow; font-weight: bold; border: 2px solid %2;"
             " border-bottom-color: %3; border-right-color: %3; border-radius: 4px; }"
             "QPushButton:pressed { background-color: %3; border-color: %3 %2 %2 %3; }"
             "QPushButton:disabled { background-color: #8a8a8a; color: #d8d8b0; border-color: #a0a0a0; }")
      .arg(face.name(), light.name(), dark.name());
}

QPushButton* MakeButton(const QString& caption, QWidget* parent, int w = 118, int h = 34) {
  auto* b = new QPushButton(caption, parent);
  b->resize(w, h);
  b->setAutoDefault(false);
  return b;
}

// How long the window waits for the supplies to take up a control mode the operator chose
// before it shows again what they report.
constexpr qint64 kModeChangeGraceMs = 3000;

QList<TLnz2PsuWin*>& WindowList() {
  static QList<TLnz2PsuWin*> list;
  return list;
}

// The device a port name stands for, symbolic links resolved (two names may be one port).
QString PortIdentity(const QString& Name) {
  const QString path = SerialDevicePath(Name);
  if (path.isEmpty()) return {};
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

// Integer digits needed to show Amps (at least two, as 00.000).
int IntegerDigits(double Amps) {
  int n = 2;
  for (double a = std::fabs(Amps); a >= 100 && n < TLnz2Spinner::MaxDigits - 3; a /= 10) ++n;
  return n;
}

QLabel* MakeLabel(const QString& text, QWidget* parent, int px, bool bold = true) {
  auto* l = new QLabel(text, parent);
  l->setFont(InstrumentFont(px, bold));
  l->adjustSize();
  return l;
}
}  // namespace

TLnz2PsuWin::TLnz2PsuWin(QWidget* Owner, const TCtrlDef& Def) : QWidget(Owner), Definition(Def) {
  setObjectName(QStringLiteral("Lnz2PsuWin"));
  // The window starts with the beam its definition was made for; the configuration overwrites
  // it with the beam last used.
  BeamEnergy = Definition.MeV;
  IonMass = Definition.ionA;
  IonCharge = Definition.ionQ;

  tmDraw = new QTimer(this);
  tmDraw->setObjectName(QStringLiteral("tmDraw"));
  tmDraw->setInterval(100);
  connect(tmDraw, &QTimer::timeout, this, &TLnz2PsuWin::tmDrawTimer);

  // The window always carries its network client; a hook only replaces it (tests).
  WindowList().append(this);
  Reconnector = std::make_unique<TLnz2Reconnect>([this] { return TryReconnect(); });
  telnet = PsuWinHooks().MakeNetLink ? PsuWinHooks().MakeNetLink() : std::make_unique<TLnz2Telnet>();
  if (telnet) {
    telnet->OnDataAvailable = [this](const std::string& data) { telnetDataAvailableX(data); };
    telnet->OnDisconnected = [this] {
      if (Engine && Engine->IsConnected(3)) {
        Engine->LinkLost(QStringLiteral("network connection closed"));
        Refresh();
      }
    };
  }

  BuildControls();
  FormCreate();
}

TLnz2PsuWin::~TLnz2PsuWin() {
  WindowList().removeAll(this);
  Reconnector.reset();
  knock_.reset();
  tmDraw->stop();
  PollThread.reset();  // the thread hands polls to the engine: it goes first
  if (Engine) {
    Engine->Owner = nullptr;
    Engine.reset();
  }
  ResponseWindow.reset();
  Scratchpad.reset();
  MemoryDialog.reset();
  if (telnet) {
    telnet->OnDataAvailable = nullptr;
    telnet->OnDisconnected = nullptr;
  }
}

void TLnz2PsuWin::BuildControls() {
  QFont base = font();
  base.setPixelSize(14);
  setFont(base);
  QFont groupFont = InstrumentFont(14);

  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));
  pgc->setFont(InstrumentFont(14));
  TabSheet2 = new QWidget();
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  TabSheet1 = new QWidget();
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  pgc->addTab(TabSheet2, QStringLiteral("Currents"));
  pgc->addTab(TabSheet1, QStringLiteral("Strength-Astig"));
  sp0 = new TLnz2Spinner(TabSheet2, this);
  sp1 = new TLnz2Spinner(TabSheet2, this);
  sp2 = new TLnz2Spinner(TabSheet1, this);
  sp3 = new TLnz2Spinner(TabSheet1, this);
  sp0->setObjectName(QStringLiteral("sp0"));
  sp1->setObjectName(QStringLiteral("sp1"));
  sp2->setObjectName(QStringLiteral("sp2"));
  sp3->setObjectName(QStringLiteral("sp3"));
  for (TLnz2Spinner* s : {sp0, sp1, sp2, sp3}) s->move(kSpinnerLeft, kSpinnerTop);
  connect(pgc, &QTabWidget::currentChanged, this, &TLnz2PsuWin::pgcChange);

  // Connection
  gbSettings = new QGroupBox(QStringLiteral("Connection"), this);
  gbSettings->setObjectName(QStringLiteral("gbSettings"));
  gbSettings->setFont(groupFont);
  bnConnect = MakeButton(QStringLiteral("Connect"), gbSettings, 132, 38);
  bnConnect->setObjectName(QStringLiteral("bnConnect"));
  bnConnect->setFont(InstrumentFont(16));
  bnConnect->move(12, 28);
  ledOn = new TLnz2Led(gbSettings);
  ledOn->setObjectName(QStringLiteral("ledOn"));
  ledOn->resize(30, 30);
  ledOn->move(160, 32);
  ledOn->SetOffColor(kGrey);
  ledOn->SetOnColor(kLime);
  cbDiag = new QCheckBox(QStringLiteral("Diagnostics"), gbSettings);
  cbDiag->setObjectName(QStringLiteral("cbDiag"));
  cbDiag->move(14, 74);
  cbDiag->adjustSize();
  bnTrend = MakeButton(QStringLiteral("Trend"), gbSettings, 70, 26);
  bnTrend->setObjectName(QStringLiteral("bnTrend"));
  bnTrend->setToolTip(QStringLiteral("Read-back and demand of both supplies against time"));
  bnTrend->move(kSideWidth - 70 - 10, 70);
  connect(bnTrend, &QPushButton::clicked, this, &TLnz2PsuWin::bnTrendClick);
  cbConnAuto = new QCheckBox(QStringLiteral("Connect on startup"), gbSettings);
  cbConnAuto->setObjectName(QStringLiteral("cbConnAuto"));
  cbConnAuto->move(14, 98);
  cbConnAuto->adjustSize();
  cbConnAuto->hide();
  // Where the hidden "Connect on startup" box would be: the state of a lost link.
  lbLink = new QLabel(gbSettings);
  lbLink->setObjectName(QStringLiteral("lbLink"));
  lbLink->setFont(InstrumentFont(15));
  lbLink->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
  lbLink->setGeometry(14, 124, kSideWidth - 28, 22);
  lbLink->hide();
  // The operator's consent to writes from the facility's control system, with its marker on
  // the group's frame while remote access serves them.
  cbRemote = new QCheckBox(QStringLiteral("Allow remote writes"), gbSettings);
  cbRemote->setObjectName(QStringLiteral("cbRemote"));
  cbRemote->setToolTip(QStringLiteral("Clients of the control system may set the currents, zero, connect and disconnect "
                                      "while this controller is under \"Computer\" control"));
  cbRemote->move(14, 100);
  cbRemote->adjustSize();
  lbRemote = new QLabel(QStringLiteral("REMOTE"), gbSettings);
  lbRemote->setObjectName(QStringLiteral("lbRemote"));
  lbRemote->setFont(InstrumentFont(11));
  lbRemote->setAlignment(Qt::AlignCenter);
  lbRemote->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: #c05000; border-radius: 3px; }"));
  lbRemote->setToolTip(QStringLiteral("Remote clients may write to this controller"));
  lbRemote->setGeometry(kSideWidth - 70, 0, 62, 17);
  lbRemote->hide();
  gbSettings->resize(kSideWidth, 152);
  connect(bnConnect, &QPushButton::clicked, this, &TLnz2PsuWin::bnConnectClick);
  connect(cbConnAuto, &QCheckBox::toggled, this, &TLnz2PsuWin::cbConnAutoClick);
  connect(cbRemote, &QCheckBox::toggled, this, &TLnz2PsuWin::cbRemoteClick);

  // Control: track bar with its three lamps, position 0 at the top.
  gbControl = new QGroupBox(QStringLiteral("Control"), this);
  gbControl->setObjectName(QStringLiteral("gbControl"));
  gbControl->setFont(groupFont);
  gbControl->setEnabled(false);
  tbControl = new QSlider(Qt::Vertical, gbControl);
  tbControl->setObjectName(QStringLiteral("tbControl"));
  tbControl->setRange(0, 2);
  tbControl->setPageStep(1);
  tbControl->setSingleStep(1);
  tbControl->setInvertedAppearance(true);
  tbControl->setInvertedControls(true);
  tbControl->setTickPosition(QSlider::TicksRight);
  tbControl->setTickInterval(1);
  tbControl->setValue(2);
  tbControl->setGeometry(14, 26, 34, 100);
  connect(tbControl, &QSlider::valueChanged, this, &TLnz2PsuWin::tbControlChange);
  const char* modeNames[3] = {"Locked", "Computer", "Manual"};
  TLnz2Led** modeLeds[3] = {&ledLock, &ledRem, &ledMan};
  const char* ledNames[3] = {"ledLock", "ledRem", "ledMan"};
  for (int k = 0; k < 3; ++k) {
    TLnz2Led* l = new TLnz2Led(gbControl);
    l->setObjectName(QString::fromLatin1(ledNames[k]));
    l->resize(24, 24);
    l->move(58, 28 + k * 37);
    l->SetOnColor(k == 0 ? kRed : kAqua);
    l->SetOffColor(kButtonShadow);
    *modeLeds[k] = l;
    lbModes_[k] = MakeLabel(QString::fromLatin1(modeNames[k]), gbControl, 15);
    lbModes_[k]->move(90, 28 + k * 37 + (24 - lbModes_[k]->height()) / 2);
  }

  gbOutput = new QGroupBox(QStringLiteral("Power"), gbControl);
  gbOutput->setObjectName(QStringLiteral("gbOutput"));
  gbOutput->setFont(groupFont);
  gbOutput->setGeometry(8, 140, kSideWidth - 16, 96);
  struct BtnDef { QPushButton** b; const char* name; const char* caption; int tag; int row; };
  const BtnDef buttons[4] = {{&AbColBitBtn1, "AbColBitBtn1", "On", 0, 0},
                            {&AbColBitBtn2, "AbColBitBtn2", "Off", 1, 0},
                            {&AbColBitBtn4, "AbColBitBtn4", "On", 10, 1},
                            {&AbColBitBtn3, "AbColBitBtn3", "Off", 11, 1}};
  for (const BtnDef& s : buttons) {
    QPushButton* b = MakeButton(QString::fromLatin1(s.caption), gbOutput, 62, 30);
    b->setObjectName(QString::fromLatin1(s.name));
    b->setProperty("Tag", s.tag);
    b->setStyleSheet(ColouredButtonStyle(s.tag % 10 == 0 ? QColor(0, 128, 0) : QColor(128, 0, 0)));
    b->setFont(InstrumentFont(14));
    b->move(s.tag % 10 == 0 ? 30 : 98, 24 + s.row * 36);
    const int tag = s.tag;
    connect(b, &QPushButton::clicked, this, [this, tag] { bnSwOnClick(tag); });
    *s.b = b;
  }
  lbRow1_ = MakeLabel(QStringLiteral("1"), gbOutput, 16);
  lbRow1_->move(12, 28);
  lbRow2_ = MakeLabel(QStringLiteral("2"), gbOutput, 16);
  lbRow2_->move(12, 64);
  ldOn1 = new TLnz2Led(gbOutput);
  ldOn1->setObjectName(QStringLiteral("ldOn1"));
  ldOn2 = new TLnz2Led(gbOutput);
  ldOn2->setObjectName(QStringLiteral("ldOn2"));
  for (int r = 0; r < 2; ++r) {
    TLnz2Led* l = r == 0 ? ldOn1 : ldOn2;
    l->resize(24, 24);
    l->move(168, 27 + r * 36);
    l->SetOffColor(kGrey);
    l->SetOnColor(kLime);
  }
  gbControl->resize(kSideWidth, 240);

  // Memory and scaling
  gbMem = new QGroupBox(QStringLiteral("Memory and scaling"), this);
  gbMem->setObjectName(QStringLiteral("gbMem"));
  gbMem->setFont(groupFont);
  bnMem = MakeButton(QStringLiteral("Memory"), gbMem);
  bnMem->setObjectName(QStringLiteral("bnMem"));
  bnZero = MakeButton(QStringLiteral("Zero"), gbMem);
  bnZero->setObjectName(QStringLiteral("bnZero"));
  bnRescale = MakeButton(QStringLiteral("Rescale"), gbMem);
  bnRescale->setObjectName(QStringLiteral("bnRescale"));
  bnScratch = MakeButton(QStringLiteral("Scratchpad"), gbMem);
  bnScratch->setObjectName(QStringLiteral("bnScratch"));
  int x = 10;
  for (QPushButton* b : {bnMem, bnZero, bnRescale}) {
    b->move(x, 26);
    b->setEnabled(false);
    x += b->width() + 8;
  }
  bnScratch->move(x, 26);
  bnScratch->setEnabled(false);
  gbMem->resize(100, 70);
  connect(bnMem, &QPushButton::clicked, this, &TLnz2PsuWin::bnMemClick);
  connect(bnZero, &QPushButton::clicked, this, &TLnz2PsuWin::bnZeroClick);
  connect(bnRescale, &QPushButton::clicked, this, &TLnz2PsuWin::bnRescaleClick);
  connect(bnScratch, &QPushButton::clicked, this, &TLnz2PsuWin::bnScratchClick);
}

void TLnz2PsuWin::FormCreate() {
  Spinners = {sp0, sp1, sp2, sp3};
  for (int i = 0; i < 2; ++i) Spinners[i]->Index = i;
  sp2->SetCaption(QStringLiteral("Strength"));
  sp2->SetDecimals(3);
  sp2->SetSignMode(0);
  sp2->SetPanelColor(kSkyBlue);
  sp2->Index = 2;
  sp3->SetSignMode(2);
  sp3->SetDecimals(3);
  sp3->Index = 3;

  bool created = false;
  try {
    Engine = std::make_unique<TLnz2PsuCtrl>(this, &Definition, telnet.get());
    Engine->SetLinkWorkerEnabled(true);  // a silent supply must not hold up the window
    Engine->NoAnswerLimitMs = TLnz2PsuCtrl::DefaultNoAnswerLimitMs;  // nor go unnoticed
    created = true;
  } catch (const std::exception&) {
    Engine.reset();
  }
  if (!created) {
    ShowMessageDlg(QStringLiteral("Cannot create controller interface"), mtError, mbOK, 0);
  } else {
    Engine->Socket = telnet.get();
    ApplyDefinitionToControls();
    if (FamilyOf(Definition) == ctHeinzinger) {
      Engine->SetOutput(0, true);  // these supplies' outputs are always on
      Engine->SetOutput(1, true);
    }
  }
  FormResize();
  SetLocked(true);
}

void TLnz2PsuWin::ApplyDefinitionToControls() {
  setWindowTitle(ReadText(Definition.LongDescr));
  {
    const QSignalBlocker quiet(cbConnAuto);  // reflecting the definition is no operator change
    cbConnAuto->setChecked(Definition.ConnectOnStartup);
  }
  sp3->SetCaption(Definition.AstigIsAmps ? QStringLiteral("Astigmatism (A)") : QStringLiteral("Astigmatism (%)"));
  // The digits hold every value the supply can take, and a step sends exactly the value the
  // digits show (a count of 1 is 0.001 on every spinner); steps the supply's range cannot take
  // are refused (SpinnerAccepts). The percent astigmatism of two currents in range reaches 200 %.
  const double span = std::max(std::fabs(Definition.iMin), std::fabs(Definition.iMax));
  for (TLnz2Spinner* s : {sp0, sp1, sp2}) {
    s->SetDigits(std::max(5, IntegerDigits(span) + 3));
    s->SetSignMode(Definition.iMin < 0 ? 1 : 0);  // a bipolar supply shows its sign
  }
  sp3->SetDigits(Definition.AstigIsAmps ? std::max(5, IntegerDigits(Definition.iMax - Definition.iMin) + 3) : 6);
  for (TLnz2Spinner* s : Spinners) {
    s->SetMin(0);
    s->SetMax(s->UpperCount() / std::pow(10.0, s->Decimals()));
  }
  switch (FamilyOf(Definition)) {
    case ctBruker:
      gbOutput->show();
      break;
    case ctQX405e:
    case ctHeinzinger:
      gbOutput->hide();
      break;
    default:
      break;
  }
  sp0->SetCaption(ReadText(Definition.PSU1Name));
  sp1->SetCaption(ReadText(Definition.PSU2Name));
  const QSignalBlocker quiet(pgc);
  pgc->setCurrentIndex(Definition.ControlStyle == 1 ? 1 : 0);
  FormResize();
}

void TLnz2PsuWin::FormResize() {
  // Pages: two spinners side by side.
  const int L = kSpinnerLeft, T = kSpinnerTop;
  pgc->move(0, 3);
  sp1->move(sp0->pn->width() + 3 * L, sp0->y());
  sp2->move(sp0->pos());
  sp3->move(sp1->pos());
  const int tabHeight = pgc->tabBar()->sizeHint().height();
  const int pgcWidth = sp1->x() + sp3->pn->width() + 3 * L + 3;
  const int pgcHeight = sp0->height() + 2 * T + tabHeight - pgc->y() + 30;
  pgc->resize(pgcWidth, pgcHeight);
  const int pgcRight = pgc->x() + pgc->width();
  const int pgcBottom = pgc->y() + pgc->height();

  // Control box ends 6 pixels below the power box, or below the track bar without it.
  const bool withOutput = !gbOutput->isHidden();
  const int controlHeight = withOutput ? gbOutput->y() + gbOutput->height() + 6
                                       : tbControl->y() + tbControl->height() + 6;
  gbControl->resize(gbControl->width(), controlHeight);
  const int side = pgcRight + 3;
  if (withOutput) {
    gbSettings->move(side, 3);
    gbControl->move(side, gbSettings->y() + gbSettings->height() + 6);
  } else {
    gbControl->move(side, pgcBottom - controlHeight);
    gbSettings->move(side, gbControl->y() - 15 - gbSettings->height());
    if (gbSettings->y() < 3) {  // the column is taller than the pages: it starts at the top
      gbSettings->move(side, 3);
      gbControl->move(side, gbSettings->y() + gbSettings->height() + 6);
    }
  }

  // The memory row runs under both columns.
  const int controlRight = gbControl->x() + gbControl->width();
  const int memTop = std::max(pgcBottom, gbControl->y() + gbControl->height()) + 3;
  gbMem->setGeometry(3, memTop, controlRight - 3, gbMem->height());
  bnScratch->move(gbMem->width() - bnScratch->width() - 3 - 8, bnScratch->y());

  const QSize client(gbSettings->x() + gbSettings->width() + 3, gbMem->y() + gbMem->height() + 3);
  setMinimumSize(client);
  resize(client);
}

void TLnz2PsuWin::SetLocked(bool L) {
  if (L == locked_) return;
  locked_ = L;
  for (TLnz2Spinner* s : Spinners)
    if (s) s->SetLocked(L);
  bnZero->setEnabled(!L);
  bnRescale->setEnabled(!L);
  // Memory and scratchpad also need their dialogs.
  bnScratch->setEnabled(!L && Scratchpad != nullptr);
  bnMem->setEnabled(!L && MemoryDialog != nullptr);
}

double TLnz2PsuWin::AstigOf(double I1, double I2, double ShownS) const {
  if (Definition.AstigIsAmps) return I1 - I2;
  return ShownS == 0 ? 0 : (I1 - I2) * 100 / ShownS;
}

void TLnz2PsuWin::ShowSetStrengthAstig(double I1, double I2) {
  sp2->SetValue(StrengthOf(I1, I2));
  sp3->SetValue(AstigOf(I1, I2, sp2->Value()));
}

void TLnz2PsuWin::CurrentsOf(double S, double A, double& I1, double& I2) const {
  if (Definition.AstigIsAmps) {
    I1 = S + A * 0.5;
    I2 = S - A * 0.5;
  } else {
    I1 = (1 + A * 0.005) * S;
    I2 = (1 - A * 0.005) * S;
  }
}

double TLnz2PsuWin::ReadbackCurrent(int i) const { return Engine ? Engine->Current[i & 1] : 0.0; }

void TLnz2PsuWin::Refresh() {
  const bool connected = Engine && Engine->IsConnected(3);
  if (connected) LinkDown = false;
  // Digits are live only under computer control of a connected controller.
  if (!connected) SetLocked(true);
  // While a lost link is retried the button stops the retries.
  const QString button = connected || Reconnecting() ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
  if (bnConnect->text() != button) bnConnect->setText(button);
  ledOn->SetOnColor(LinkDown ? kRed : kLime);
  ledOn->SetOn(connected || LinkDown);
  if (connected != LastConnected) {
    gbControl->setEnabled(connected);
    LastConnected = connected;
  }
  const QString linkText = !LinkDown ? QString() : Reconnecting() ? QStringLiteral("Reconnecting\u2026") : QStringLiteral("Link lost");
  if (lbLink->text() != linkText) lbLink->setText(linkText);
  lbLink->setVisible(!linkText.isEmpty());
  for (TLnz2Spinner* s : Spinners) s->SetStale(LinkDown && !connected);
  if (LinkDown && !connected) {
    // What the supplies did last is no longer known: grey figures, no ramp arrows, no modes.
    for (TLnz2Spinner* s : Spinners) {
      s->SetReadbackColor(kReadbackGrey);
      s->ldDn->hide();
      s->ldUp->hide();
    }
    ledMan->SetOn(false);
    ledRem->SetOn(false);
    ledLock->SetOn(false);
    ldOn1->SetOn(false);
    ldOn2->SetOn(false);
  }
  cbDiag->setEnabled(connected);

  TLnz2PsuWinHooks& hooks = PsuWinHooks();
  if (connected) {
    const QString name = Engine->DisplayName();
    if (!MemoryDialog && hooks.MakeMemoryDialog) {
      const QString folder = hooks.MemoryFolder ? hooks.MemoryFolder() : QString();
      MemoryDialog = hooks.MakeMemoryDialog(*this, name, MemoryFileName(folder, name), 7);
    }
    if (!Scratchpad && hooks.MakeScratchpad) {
      Scratchpad = hooks.MakeScratchpad(*this);
      if (Scratchpad && Scratchpad->PadWidget())
        Scratchpad->PadWidget()->setWindowTitle(name + QStringLiteral(" scratchpad"));
    }
    if (ResponseWindow && !ResponseWindow->ResponseWidget()) {
      ResponseWindow.reset();  // the operator closed it
      cbDiag->setChecked(false);
    }
    if (ResponseWindow && !cbDiag->isChecked()) {
      ResponseWindow.reset();
    } else if (!ResponseWindow && cbDiag->isChecked() && hooks.MakeResponseWindow) {
      ResponseWindow = hooks.MakeResponseWindow(this);
      if (ResponseWindow && ResponseWindow->ResponseWidget()) {
        ResponseWindow->ResponseWidget()->setWindowTitle(name + QStringLiteral(" Response"));
        ResponseWindow->ResponseWidget()->show();
      }
    }
  } else if (ResponseWindow) {
    ResponseWindow.reset();
    cbDiag->setChecked(false);
  }

  bnMem->setEnabled(!locked_ && connected && MemoryDialog);
  bnScratch->setEnabled(!locked_ && connected && Scratchpad);
  bnZero->setEnabled(!locked_ && connected);
  bnRescale->setEnabled(!locked_ && connected);

  bool memEnabled = connected;
  if (connected) {
    bool on[2];
    for (int i = 0; i < 2; ++i) {
      on[i] = Engine->OutputOn[i];
      Spinners[i]->setEnabled(on[i]);
    }
    // Judged from the outputs, not isEnabled(): the engine may have disabled the whole window.
    const bool bothOn = on[0] && on[1];
    sp2->setEnabled(bothOn);
    sp3->setEnabled(bothOn);

    int w;
    if (!on[0] && !on[1]) w = 0;
    else if (on[0] != on[1]) w = Engine->Local[on[0] ? 0 : 1] ? 0 : 1;
    else w = (!Engine->Local[0] && !Engine->Local[1]) ? 1 : 0;
    // A mode the operator has just chosen is shown once the supplies report it (or after a
    // grace period); until then the refresh neither moves the track bar nor locks the window.
    const bool settled = !Engine->Busy && ModeChangeSettled();
    if (settled && w == 0 && !locked_) {
      // Under manual control nothing queued here may go out later.
      DropQueuedCommands();
      SetLocked(true);
    }
    if (w == 1 && locked_) w = 2;

    if (settled) {
      ledMan->SetOn(w == 0);
      ledRem->SetOn(w == 1);
      ledLock->SetOn(w == 2);
      if (tbControl->value() != 2 - w) SetTrackPosition(2 - w);
    }
    ldOn1->SetOn(on[0]);
    ldOn2->SetOn(on[1]);
    memEnabled = (w == 1);

    for (int i = 0; i < 2; ++i) {
      TLnz2Spinner* s = Spinners[i];
      if (on[i]) {
        switch (Engine->Ramp[i]) {
          case -1:
            s->ldDn->show();
            s->ldUp->hide();
            s->SetReadbackColor(kReadbackGrey);
            break;
          case 0:
            s->SetReadback(Engine->Current[i]);
            s->ldDn->hide();
            s->ldUp->hide();
            s->SetReadbackColor(kLime);
            break;
          case 1:
            s->ldDn->hide();
            s->ldUp->show();
            s->SetReadbackColor(kReadbackGrey);
            break;
          default:
            break;
        }
      } else {
        s->ldDn->hide();
        s->ldUp->hide();
        s->SetReadbackColor(Qt::black);
      }
      TLnz2Spinner* derived = Spinners[i + 2];
      derived->SetReadbackColor(bothOn ? sp0->ReadbackColor() : QColor(Qt::black));
    }

    if (bothOn) {
      const double I1 = Engine->Current[0], I2 = Engine->Current[1];
      sp2->SetReadback(StrengthOf(I1, I2));
      sp3->SetReadback(AstigOf(I1, I2, sp2->Readback()));
    }
  }
  gbMem->setEnabled(memEnabled);

  switch (LastChanged) {
    case 0:
    case 1: {
      ShowSetStrengthAstig(sp0->Value(), sp1->Value());
      break;
    }
    case 2:
    case 3: {
      double I1, I2;
      CurrentsOf(sp2->Value(), sp3->Value(), I1, I2);
      sp0->SetValue(I1);
      sp1->SetValue(I2);
      break;
    }
    default:
      break;
  }
  LastChanged = -1;
  RecordOutput();
  UpdateRemoteMarker();
  if (hooks.Refreshed) hooks.Refreshed(*this);
}

void TLnz2PsuWin::UpdateRemoteMarker() {
  const bool serving = PsuWinHooks().RemoteAccessOn && PsuWinHooks().RemoteAccessOn();
  if (cbRemote->isChecked() != RemoteWrites) {
    const QSignalBlocker quiet(cbRemote);  // reflecting the stored state is no operator change
    cbRemote->setChecked(RemoteWrites);
  }
  lbRemote->setVisible(RemoteWrites && serving);
}

void TLnz2PsuWin::cbRemoteClick(bool Checked) {
  if (Checked == RemoteWrites) return;
  RemoteWrites = Checked;
  LogLine((Checked ? QStringLiteral("Remote writes allowed for ") : QStringLiteral("Remote writes no longer allowed for ")) +
          LogName());
  if (PsuWinHooks().SaveConfiguration) PsuWinHooks().SaveConfiguration();
  Refresh();
}

void TLnz2PsuWin::RecordOutput() {
  TLnz2PsuWinHooks& hooks = PsuWinHooks();
  const QString folder = hooks.OutputLogFolder ? hooks.OutputLogFolder() : QString();
  const QString name = DisplayName(Definition);
  if (!Trend || Trend->Folder() != folder || Trend->Name() != name)
    Trend = std::make_unique<TLnz2PsuTrend>(folder, name);
  Trend->Sample(Engine.get(), QDateTime::currentMSecsSinceEpoch());
}

void TLnz2PsuWin::bnTrendClick() {
  RecordOutput();
  Trend->Open(this, ReadText(Definition.PSU1Name), ReadText(Definition.PSU2Name));
}

void TLnz2PsuWin::SetTrackPosition(int Position) {
  TrackUpdating = true;
  tbControl->setValue(Position);
  TrackUpdating = false;
}

void TLnz2PsuWin::tmDrawTimer() {
  if (RefreshBusy) return;
  RefreshBusy = true;
  if (Engine && Definition.PollingMode == pmTimer) Engine->Poll();
  Refresh();
  RefreshBusy = false;
}

bool TLnz2PsuWin::AutoConnect() {
  if (!Engine || !Definition.ConnectOnStartup) return false;
  // Through ConnectController, so a controller polled by its thread gets that thread.
  return ConnectController();
}

bool TLnz2PsuWin::ConnectController(bool Resume) {
  if (!Engine) return false;
  // A (re)connection starts locked: the operator unlocks with the track bar.
  SetLocked(true);
  modeAskedAtMs_ = 0;
  openFailure_.clear();
  repliesAtConnect_ = Engine->RepliesRead;
  Engine->Connect(Resume);
  if (Definition.PollingMode == pmThread) {
    PollThread.reset();
    PollThread = std::make_unique<TLnz2PsuThread>(Engine.get());
    PollThread->start(QThread::LowPriority);
  }
  tmDraw->start();
  return Engine->IsConnected(3);
}

bool TLnz2PsuWin::DisconnectController() {
  StopReconnecting();
  if (!Engine) return false;
  DropQueuedCommands();
  // Whatever the polling mode is now: a thread started under an earlier definition stops too.
  if (PollThread) {
    PollThread->Stop();
    PollThread.reset();
  }
  return Engine->Disconnect();
}

QString TLnz2PsuWin::LogName() const { return ReadText(Definition.LongDescr); }

void TLnz2PsuWin::bnConnectClick() {
  const QString name = LogName();
  if (Engine && Engine->IsConnected(3)) {
    if (DisconnectController()) {
      LogLine(QStringLiteral("Disconnected from ") + name);
      tbControl->setValue(2);  // as if the operator moved it to "Manual"
      ShowDisconnected();
    } else {
      AnnounceLine(QStringLiteral("Error disconnecting from ") + name);
    }
    Refresh();
  } else if (Reconnecting()) {
    // "Disconnect" while a lost link is retried: the retries end, the controller stays off.
    DisconnectController();
    LogLine(QStringLiteral("Disconnected from ") + name);
    ShowDisconnected();
    Refresh();
  } else {
    ConnectForOperator();
  }
}

bool TLnz2PsuWin::ConnectForOperator() {
  const QString name = LogName();
  // A window closed earlier has no engine: it gets a new one, as an edit would give it.
  if (!Engine) FormCreate();
  bool connected = false;
  {
    TBusyNotice announcer(QStringLiteral("Connecting"), QStringLiteral("Please wait..."));
    connected = ConnectController();
  }  // the notice is gone before any box
  if (connected) {
    StopReconnecting();
    LogLine(QStringLiteral("Connected to ") + name);
    Refresh();
    return true;
  }
  ReportConnectFailure();
  return false;
}

void TLnz2PsuWin::ReportConnectFailure() {
  const QString cause = ConnectFailureCause();
  // Nothing of the failed attempt keeps running: no polling thread, no refresh timer.
  if (PollThread) {
    PollThread->Stop();
    PollThread.reset();
  }
  if (Engine) Engine->Disconnect();
  tmDraw->stop();
  Refresh();
  const QString text = QStringLiteral("Problem connecting to ") + LogName() + QStringLiteral(": ") + cause;
  LogLine(text);
  ShowMessageDlg(text, mtWarning, mbOK, 0);
}

QString TLnz2PsuWin::ConnectFailureCause() const {
  if (!Engine) return QStringLiteral("the controller interface could not be created");
  if (!openFailure_.isEmpty()) return openFailure_;
  if (Definition.ConnectType == connSerial) {
    // A port that another controller of this program holds is named with that controller.
    const bool two = FamilyOf(Definition) == ctHeinzinger;
    for (int k = 0; k < (two ? 2 : 1); ++k) {
      if (Engine->IsConnected(k + 1)) continue;
      const QString mine = PortIdentity(ReadText(k == 0 ? Definition.COM1 : Definition.COM2));
      if (mine.isEmpty()) continue;
      for (const TLnz2PsuWin* other : AllWindows()) {
        if (other == this || !other->Engine || other->Definition.ConnectType != connSerial) continue;
        for (int j = 0; j < 2; ++j)
          if (other->Engine->IsConnected(j + 1) &&
              PortIdentity(ReadText(j == 0 ? other->Definition.COM1 : other->Definition.COM2)) == mine)
            return "the port " + SerialDevicePath(ReadText(k == 0 ? Definition.COM1 : Definition.COM2)) +
                   " is held by the controller " + other->LogName();
      }
    }
  }
  if (!Engine->LinkError.isEmpty()) return Engine->LinkError;
  if (!IsKnownFamily(FamilyOf(Definition))) return QStringLiteral("the controller has no hardware family");
  return QStringLiteral("the link did not open");
}

bool TLnz2PsuWin::Reconnecting() const { return Reconnector && Reconnector->Active(); }

const QList<TLnz2PsuWin*>& TLnz2PsuWin::AllWindows() { return WindowList(); }

void TLnz2PsuWin::ShowDisconnected() {
  for (TLnz2Spinner* s : Spinners) {
    s->SetReadback(0);
    s->SetValue(0);
    s->SetLocked(true);
    s->SetStale(false);
    s->ldDn->hide();
    s->ldUp->hide();
  }
  SetLocked(true);
  SetTrackPosition(2);
  ledMan->SetOn(false);
  ledRem->SetOn(false);
  ledLock->SetOn(false);
  ldOn1->SetOn(false);
  ldOn2->SetOn(false);
}

void TLnz2PsuWin::DropQueuedCommands() {
  if (!Engine) return;
  Engine->PendingCommand[0].clear();
  Engine->PendingCommand[1].clear();
}

void TLnz2PsuWin::ShowPresentDemand() {
  if (!Engine) return;
  for (int i = 0; i < 2; ++i) {
    const double lo = std::min(Definition.iMin, Definition.iMax), hi = std::max(Definition.iMin, Definition.iMax);
    Spinners[i]->SetValue(std::clamp(Engine->Current[i], lo, hi));
  }
  ShowSetStrengthAstig(sp0->Value(), sp1->Value());
}

bool TLnz2PsuWin::SuppliesAnsweredSinceConnect() const {
  // The simulated supplies are read in place at every poll.
  if (!Engine || Definition.ConnectType == connVirtual) return true;
  return Engine->RepliesRead != repliesAtConnect_;
}

bool TLnz2PsuWin::ModeChangeSettled() const {
  if (modeAskedAtMs_ == 0 || !Engine) return true;
  bool reported = true;
  for (int i = 0; i < 2; ++i)
    if (Engine->OutputOn[i] && Engine->Local[i] != Engine->LastRequestedLocal[i]) reported = false;
  return reported || QDateTime::currentMSecsSinceEpoch() - modeAskedAtMs_ > kModeChangeGraceMs;
}

void TLnz2PsuWin::LinkLostReported(const QString& Cause) {
  // Called from inside the engine (a poll, a link's notification): only note it here; the box
  // and the retries follow once the engine is done.
  DropQueuedCommands();
  SetLocked(true);
  // Lost again after reopening on its own, before the supply said anything: the same failure
  // goes on, and has been announced.
  const bool announce = !(repliesAtReconnect_ >= 0 && Engine && Engine->RepliesRead == repliesAtReconnect_);
  repliesAtReconnect_ = -1;
  if (lossQueued_) return;
  lossQueued_ = true;
  QTimer::singleShot(0, this, [this, Cause, announce] { HandleLinkLost(Cause, announce); });
}

void TLnz2PsuWin::HandleLinkLost(const QString& Cause, bool Announce) {
  lossQueued_ = false;
  if (!Engine || Engine->IsConnected(3)) return;
  LinkDown = true;
  if (PollThread) {
    PollThread->Stop();
    PollThread.reset();
  }
  const bool retry = !PsuWinHooks().ReconnectLostLinks || PsuWinHooks().ReconnectLostLinks();
  if (retry && !Reconnecting()) {
    if (Announce) Reconnector->Start();
    else Reconnector->Resume();
  }
  Refresh();
  // The box waits for the operator in its own event loop: the other controllers keep polling
  // and this one keeps trying to reconnect meanwhile.
  if (Announce)
    ShowMessageDlg(QStringLiteral("Connection to ") + LogName() + QStringLiteral(" lost: ") + Cause, mtWarning, mbOK, 0);
}

bool TLnz2PsuWin::TryReconnect() {
  if (!Engine || Engine->IsConnected(3)) return true;
  if (Definition.ConnectType == connEthernet && !PeerAnswered()) return false;
  const bool connected = ConnectController(true);
  if (!connected) {
    if (PollThread) {
      PollThread->Stop();
      PollThread.reset();
    }
    Engine->Disconnect();  // a half-open pair lets go of its port
    tmDraw->stop();
    Refresh();
    return false;
  }
  LinkDown = false;
  repliesAtReconnect_ = Engine->RepliesRead;
  LogLine(QStringLiteral("Reconnected to ") + LogName());
  Refresh();
  return true;
}

bool TLnz2PsuWin::PeerAnswered() {
  if (knockAnswered_) {
    knockAnswered_ = false;
    return true;
  }
  // A knock still unanswered since the last attempt is given up for a new one.
  knock_ = std::make_unique<QTcpSocket>();
  QTcpSocket* knock = knock_.get();
  connect(knock, &QTcpSocket::connected, this, [this, knock] {
    knock->abort();
    knockAnswered_ = true;
    if (Reconnecting() && TryReconnect()) Reconnector->Stop();
  });
  knock->connectToHost(ReadText(Definition.IP), static_cast<quint16>(static_cast<uint32_t>(Definition.IPPort) & 0xFFFFu));
  return false;
}

void TLnz2PsuWin::StopReconnecting() {
  if (Reconnector) Reconnector->Stop();
  knock_.reset();
  knockAnswered_ = false;
  LinkDown = false;
  repliesAtReconnect_ = -1;
}

void TLnz2PsuWin::ApplyDefinition(const TCtrlDef& New) {
  const TCtrlDef& Old = Definition;
  ReconnectNeeded = FamilyOf(New) != FamilyOf(Old) || New.ConnectType != Old.ConnectType ||
                    ReadText(New.COM1) != ReadText(Old.COM1) || ReadText(New.COM2) != ReadText(Old.COM2) ||
                    New.BaudRate[0] != Old.BaudRate[0] || New.BaudRate[1] != Old.BaudRate[1] ||
                    ReadText(New.IP) != ReadText(Old.IP) || New.IPPort != Old.IPPort;
  Definition = New;
  StopReconnecting();
  if (Engine) {
    ApplyDefinitionToControls();
    if (ReconnectNeeded) {
      DisconnectController();
      ConnectController();
    }
  } else {
    FormCreate();
    if (Engine) ConnectController();
  }
  const QSignalBlocker quiet(cbConnAuto);
  cbConnAuto->setChecked(Definition.ConnectOnStartup);
}

void TLnz2PsuWin::cbConnAutoClick(bool Checked) {
  Definition.ConnectOnStartup = Checked;
  if (PsuWinHooks().SaveConfiguration) PsuWinHooks().SaveConfiguration();
}

void TLnz2PsuWin::telnetDataAvailableX(const std::string& Data) {
  if (!Engine) return;
  // The text ends at the first zero byte. Longer deliveries are handed on whole: cutting a
  // reply short would have it misread.
  const size_t end = Data.find('\0');
  const std::string text = end == std::string::npos ? Data : Data.substr(0, end);
  if (ResponseWindow && ResponseWindow->View()) ResponseWindow->View()->AddText(FromBytes(text));
  Engine->NetworkData(text);
}

bool TLnz2PsuWin::FormCloseQuery() {
  StopReconnecting();
  if (Engine) {
    if (Engine->IsConnected(3)) {
      if (Scratchpad) Scratchpad->RecordSettings();
      if (!Engine->Local[0] && !Engine->Local[1] && Definition.ZeroBeforeDisconnect) {
        ZeroCurrents();
        FlushZeroCommands();
      }
      DisconnectController();
    }
    LogLine(Engine->DisplayName() + QStringLiteral(" window closed"));
    PollThread.reset();  // a thread left from a failed connection must not outlive the engine
    tmDraw->stop();
    Engine.reset();
  }
  // Without an engine the window shows a controller that is not connected.
  ShowDisconnected();
  Refresh();
  return true;
}

void TLnz2PsuWin::FlushZeroCommands() {
  // Set commands wait in the engine's queue for the next poll step; disconnecting right after
  // queueing the zeroes would drop them. Drive the poll until they are out, for a bounded time.
  auto pending = [this] { return !Engine->PendingCommand[0].empty() || !Engine->PendingCommand[1].empty(); };
  TLnz2Clock& clock = Engine->Clock();
  const int64_t start = clock.NowMs();
  while (Engine->IsConnected(3) && pending()) {
    Engine->Poll();
    if (!pending()) break;
    if (clock.NowMs() - start >= ZeroFlushLimitMs) {
      LogLine(Engine->DisplayName() + QStringLiteral(": zero currents not sent before disconnecting"));
      break;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    clock.SleepMs(50);
  }
}

void TLnz2PsuWin::closeEvent(QCloseEvent* e) {
  FormCloseQuery();
  // Inside the main window the child stays (minimised, without an engine); only the main
  // window's remove command destroys it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    e->ignore();
    sub->showMinimized();
    return;
  }
  e->accept();
}

void TLnz2PsuWin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QWidget::keyPressEvent(e);
}

void TLnz2PsuWin::StartRefreshTimer() { tmDraw->start(); }
void TLnz2PsuWin::StopRefreshTimer() { tmDraw->stop(); }

void TLnz2PsuWin::SetConnectionIndicator(bool Ok) {
  ledOn->SetOnColor(Ok ? kLime : kRed);
  ledOn->repaint();  // the engine is about to block for its reset pause
}

TLnz2ResponseView* TLnz2PsuWin::ResponseView() { return ResponseWindow ? ResponseWindow->View() : nullptr; }

void TLnz2PsuWin::LinkChar(int Byte, int) {
  if (ResponseWindow && ResponseWindow->View())
    ResponseWindow->View()->AddText(QString(QChar(static_cast<ushort>(Byte & 0xFF))));
}

void TLnz2PsuWin::LinkLine(int, int MessageId) {
  if (Engine) Engine->ReplyComplete(MessageId == 0 ? 1 : 2);
}

void TLnz2PsuWin::LinkOverflow(int MessageId) {
  if (Engine) Engine->ReplyComplete(MessageId == 0 ? 1 : 2);
}

void TLnz2PsuWin::LinkLost(int MessageId) {
  if (!Engine) return;
  Engine->LinkLost(SerialPortStoppedText(ReadText(MessageId == 0 ? Definition.COM1 : Definition.COM2)));
  Refresh();
}
