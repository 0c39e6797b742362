/*
 * Builds and runs the setup dialog for one controller definition. The constructor copies the
 * caller's record into m_work and builds the widgets. It then selects the connection and family
 * pages from the record, fills the fields and adapts the layout to the selected family, in that
 * order. Fields flow back only through ReadDefinition: it builds a copy, checks it with Refusal
 * and stores it into m_work only when every check passes, and OK, Test and Save all call it first.
 * OK then copies m_work into the caller's record, while Load replaces m_work from a file and
 * redraws pages, layout and fields.
 */
#include "setup/Lnz2_setupdlg.h"

#include "setup/Lnz2_setupctl.h"
#include "setup/Lnz2_setupfile.h"
#include "support/Vqs_filedlg.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_sysutil.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Characters refused in the description, checked one by one in ReadDefinition for characters below
// 128.
const char* const kIllegalDescrChars = "\\/<>*:?|.,;";
// Rates accepted without asking; any other rate in a visible baud field makes ReadDefinition ask
// for confirmation.
const int kStandardBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Both spellings of the extension: names are case-sensitive here, and files made elsewhere may
// carry ".PS2".
const QString kSetupFilter = QStringLiteral("LENZO files|*.ps2;*.PS2|All files|*.*");

// Port names are typed in full: one longer than the stored field is refused with a message,
// not cut short while typing.
constexpr int kTypedPortRoom = 1000;
// Upper limits for edits whose values end up in int32_t or uint32_t fields, so IntPart never has
// to cut a value the edit accepted.
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kUInt32Max = std::numeric_limits<uint32_t>::max();

// The integer part of a value, held within the range of T.
template <typename T> T IntPart(double v) {
  // NaN and infinities give 0. Otherwise the value is cut toward zero and then held in range: -2.7
  // gives -2, and for uint32_t, -5.0 gives 0 and 5e9 gives 4294967295.
  if (!std::isfinite(v)) return 0;
  v = std::trunc(v);
  v = std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()), static_cast<double>(std::numeric_limits<T>::max()));
  return static_cast<T>(v);
}

// Exact match against the list only: 9600 passes, 9601 does not.
bool IsStandardBaud(int32_t rate) {
  return std::find(std::begin(kStandardBaudRates), std::end(kStandardBaudRates), rate) != std::end(kStandardBaudRates);
}

QLineEdit* TextEdit(QWidget* parent, const char* name, int room) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  // Room is the byte size of the record's text field, and one byte is kept free, so a 40-byte
  // field takes at most 39 characters.
  e->setMaxLength(room - 1);
  // The validator keeps every character within Latin-1, which ReadDefinition's description check
  // relies on as well.
  e->setValidator(new TLatin1Validator(e));
  return e;
}

TSetupNumEdit* NumEdit(QWidget* parent, const char* name, int decimals, bool fixed, double min, double max) {
  auto* e = new TSetupNumEdit(decimals, fixed, min, max, parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

// A dotted IPv4 address (four numbers 0..255), or a host name of letters, digits, hyphens and
// dots whose labels neither start nor end with a hyphen. All digits and dots must be an address.
bool IsAddressOrHostName(const QString& Text) {
  // 253 characters is the longest name accepted. The split keeps empty labels, so "a..b", ".a" and
  // "a." are refused below.
  if (Text.isEmpty() || Text.size() > 253) return false;
  const QStringList labels = Text.split(QLatin1Char('.'));
  bool numeric = true;
  // A text of only digits and dots must be an address, so "1.2.3" is refused instead of being
  // taken as a host name.
  for (const QChar c : Text) numeric = numeric && (c.isDigit() || c == QLatin1Char('.'));
  if (numeric) {
    if (labels.size() != 4) return false;
    for (const QString& l : labels) {
      bool ok = false;
      const int v = l.toInt(&ok);
      if (l.isEmpty() || l.size() > 3 || !ok || v > 255) return false;
    }
    return true;
  }
  for (const QString& l : labels) {
    // Labels hold 1 to 63 characters and may not start or end with a hyphen, so "-host.lan" is
    // refused.
    if (l.isEmpty() || l.size() > 63 || l.startsWith(QLatin1Char('-')) || l.endsWith(QLatin1Char('-'))) return false;
    for (const QChar c : l)
      if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-')))) return false;
  }
  return true;
}

QLabel* Caption(const QString& text, QWidget* parent, const char* name = nullptr) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(QLatin1String(name));
  return l;
}

}  // namespace

TLnz2SetupDlg::TLnz2SetupDlg(QWidget* Owner, TCtrlDef& Definition, const TSetupDlgOptions& Options)
    : QDialog(Owner), m_work(Definition), m_caller(Definition), m_options(Options) {
  // BuildForm must run first, because every step after it uses the widgets it creates.
  BuildForm();

  // FormCreate
  for (int i = 0; i < FamilyCount; ++i) pcType->SetTabVisible(i, m_options.FamilyEnabled[i]);
  // Pages are selected before the layout is adapted, because ShowFamilyLayout reads pcType's
  // active page. SetActivePageIndex does not emit Changed, so ShowFamilyLayout has to be called
  // here directly.
  SelectPagesOfRecord();
  ShowDefinition();
  ShowFamilyLayout();
}

void TLnz2SetupDlg::BuildForm() {
  setObjectName(QStringLiteral("Lnz2SetupDlg"));
  // A fixed-size dialog with a title bar and a close button but no minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  // Names.
  edDescr = TextEdit(this, "edDescr", sizeof(TCtrlDef::LongDescr));
  edPS1 = TextEdit(this, "edPS1", sizeof(TCtrlDef::PSU1Name));
  edPS2 = TextEdit(this, "edPS2", sizeof(TCtrlDef::PSU2Name));
  edDescr->setMinimumWidth(360);
  auto* names = new QGridLayout;
  names->addWidget(Caption(QStringLiteral("Description of controller"), this), 0, 0, 1, 2);
  names->addWidget(edDescr, 1, 0, 1, 2);
  names->addWidget(Caption(QStringLiteral("Name for PSU 1"), this), 2, 0);
  names->addWidget(Caption(QStringLiteral("Name for PSU 2"), this), 2, 1);
  names->addWidget(edPS1, 3, 0);
  names->addWidget(edPS2, 3, 1);

  // Connection settings.
  GroupBox1 = new QGroupBox(QStringLiteral("Connection settings"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  pcConn = new TSetupPageControl(GroupBox1);
  pcConn->setObjectName(QStringLiteral("pcConn"));

  TabSheet5 = new QWidget;
  TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
  // Port boxes accept up to kTypedPortRoom characters, so a name too long for the record reaches
  // Refusal and is reported there.
  edCOM = new TSetupPortBox(kTypedPortRoom, TabSheet5);
  edCOM->setObjectName(QStringLiteral("edCOM"));
  edCOM2 = new TSetupPortBox(kTypedPortRoom, TabSheet5);
  edCOM2->setObjectName(QStringLiteral("edCOM2"));
  // The second port box and bnTest2 carry tag 1, matching the link number passed to the connection
  // test.
  edCOM2->setProperty("tag", 1);
  edBaud = NumEdit(TabSheet5, "edBaud", 0, true, 0, kInt32Max);
  edBaud2 = NumEdit(TabSheet5, "edBaud2", 0, true, 0, kInt32Max);
  lbP1 = Caption(QStringLiteral("PSU1"), TabSheet5, "lbP1");
  lbP2 = Caption(QStringLiteral("PSU2"), TabSheet5, "lbP2");
  // The test buttons sit beside the read delay, below the connection pages, so a network link
  // can be tested as well as a serial one.
  bnTest = new QPushButton(QStringLiteral("Test connection"), GroupBox1);
  bnTest->setObjectName(QStringLiteral("bnTest"));
  bnTest->setProperty("tag", 0);
  bnTest2 = new QPushButton(QStringLiteral("Test connection"), GroupBox1);
  bnTest2->setObjectName(QStringLiteral("bnTest2"));
  bnTest2->setProperty("tag", 1);
  // The receive-mode group is built and filled but always hidden by ShowFamilyLayout.
  rgListen = new TSetupRadioGroup(QStringLiteral("Receive mode"), {QStringLiteral("Wait"), QStringLiteral("Background")}, 2, TabSheet5);
  rgListen->setObjectName(QStringLiteral("rgListen"));
  auto* serial = new QGridLayout(TabSheet5);
  serial->setContentsMargins(0, 0, 0, 0);
  serial->addWidget(Caption(QStringLiteral("COM port (in full)"), TabSheet5), 0, 1);
  serial->addWidget(Caption(QStringLiteral("Speed (baud)"), TabSheet5), 0, 2);
  serial->addWidget(lbP1, 1, 0);
  serial->addWidget(edCOM, 1, 1);
  serial->addWidget(edBaud, 1, 2);
  serial->addWidget(lbP2, 2, 0);
  serial->addWidget(edCOM2, 2, 1);
  serial->addWidget(edBaud2, 2, 2);
  serial->addWidget(rgListen, 3, 0, 1, 3);
  serial->setRowStretch(4, 1);

  TabSheet6 = new QWidget;
  TabSheet6->setObjectName(QStringLiteral("TabSheet6"));
  edIP = TextEdit(TabSheet6, "edIP", sizeof(TCtrlDef::IP));
  // The network port allows 0 in the edit, and Refusal then demands 1 to 65535 when the Ethernet
  // page is active.
  edPort = NumEdit(TabSheet6, "edPort", 1, false, 0, 65535);
  auto* net = new QGridLayout(TabSheet6);
  net->setContentsMargins(0, 0, 0, 0);
  net->addWidget(Caption(QStringLiteral("IP address"), TabSheet6), 0, 0);
  net->addWidget(Caption(QStringLiteral("Port number"), TabSheet6), 0, 1);
  net->addWidget(edIP, 1, 0);
  net->addWidget(edPort, 1, 1);
  net->setRowStretch(2, 1);

  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  Label12 = Caption(QStringLiteral("Virtual hardware for testing"), TabSheet1, "Label12");
  auto* virt = new QVBoxLayout(TabSheet1);
  virt->setContentsMargins(0, 0, 0, 0);
  virt->addWidget(Label12);
  virt->addStretch(1);

  // Page order fixes the index that SelectPagesOfRecord and ReadDefinition use as ConnectType.
  pcConn->AddPage(TabSheet5, QStringLiteral("RS-232/USB"));
  pcConn->AddPage(TabSheet6, QStringLiteral("Ethernet"));
  pcConn->AddPage(TabSheet1, QStringLiteral("Virtual"));

  edDelay = NumEdit(GroupBox1, "edDelay", 0, true, 0, kInt32Max);
  auto* delay = new QHBoxLayout;
  delay->addWidget(Caption(QStringLiteral("Read delay (ms)"), GroupBox1));
  delay->addWidget(edDelay);
  delay->addStretch(1);
  delay->addWidget(bnTest);
  delay->addWidget(bnTest2);
  auto* conn = new QVBoxLayout(GroupBox1);
  conn->addWidget(pcConn);
  conn->addLayout(delay);
  conn->addStretch(1);

  // Controller settings.
  GroupBox2 = new QGroupBox(QStringLiteral("Controller settings"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  pcType = new TSetupPageControl(GroupBox2);
  pcType->setObjectName(QStringLiteral("pcType"));
  tbQX405 = new QWidget;
  tbQX405->setObjectName(QStringLiteral("tbQX405"));
  tbBruker = new QWidget;
  tbBruker->setObjectName(QStringLiteral("tbBruker"));
  tbHeinz = new QWidget;
  tbHeinz->setObjectName(QStringLiteral("tbHeinz"));
  // Page order matters: ReadDefinition stores the page index as the family bits of CtrlType, and
  // ShowFamilyLayout compares it with ctQX405e and ctHeinzinger.
  pcType->AddPage(tbQX405, QStringLiteral("QX-405e"));
  pcType->AddPage(tbBruker, QStringLiteral("Bruker"));
  pcType->AddPage(tbHeinz, QStringLiteral("Heinzinger"));

  GroupBox4 = new QGroupBox(QStringLiteral("Current limits (A)"), GroupBox2);
  GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
  edImin = NumEdit(GroupBox4, "edImin", 3, true, -1e9, 1e9);
  edImax = NumEdit(GroupBox4, "edImax", 3, true, -1e9, 1e9);
  auto* cur = new QGridLayout(GroupBox4);
  cur->addWidget(Caption(QStringLiteral("Min"), GroupBox4), 0, 0);
  cur->addWidget(Caption(QStringLiteral("Max"), GroupBox4), 0, 1);
  cur->addWidget(edImin, 1, 0);
  cur->addWidget(edImax, 1, 1);

  gbReg = new QGroupBox(QStringLiteral("Register limits"), GroupBox2);
  gbReg->setObjectName(QStringLiteral("gbReg"));
  eddwMin = NumEdit(gbReg, "eddwMin", 0, true, 0, kUInt32Max);
  eddwMax = NumEdit(gbReg, "eddwMax", 0, true, 0, kUInt32Max);
  auto* reg = new QGridLayout(gbReg);
  reg->addWidget(Caption(QStringLiteral("Digital min"), gbReg), 0, 0);
  reg->addWidget(Caption(QStringLiteral("Digital max"), gbReg), 0, 1);
  reg->addWidget(eddwMin, 1, 0);
  reg->addWidget(eddwMax, 1, 1);

  gbVlim = new QGroupBox(QStringLiteral("Voltage limit"), GroupBox2);
  gbVlim->setObjectName(QStringLiteral("gbVlim"));
  edVlim = NumEdit(gbVlim, "edVlim", 3, true, 0, 10);
  auto* vlim = new QHBoxLayout(gbVlim);
  vlim->addWidget(Caption(QStringLiteral("Voltage limit (V)"), gbVlim));
  vlim->addWidget(edVlim);

  rgCurrent = new TSetupRadioGroup(QStringLiteral("Displayed current"), {QStringLiteral("Demand"), QStringLiteral("True")}, 2, GroupBox2);
  rgCurrent->setObjectName(QStringLiteral("rgCurrent"));

  gbSlew = new QGroupBox(QStringLiteral("Slew rate"), GroupBox2);
  gbSlew->setObjectName(QStringLiteral("gbSlew"));
  // The slew maximum is checked by Refusal through TypedValue, since Value would already be held
  // at 5.001.
  edSl0 = NumEdit(gbSlew, "edSl0", 3, true, 0, 5.001);
  edSl1 = NumEdit(gbSlew, "edSl1", 3, true, 0, 5.001);
  edSl2 = NumEdit(gbSlew, "edSl2", 3, true, 0, 1e9);
  Label2 = Caption(QStringLiteral("Large changes"), gbSlew, "Label2");
  Label5 = Caption(QStringLiteral("Change at (A)"), gbSlew, "Label5");
  // These three edits and two labels are created hidden and are not put into any layout. The slew
  // group shows only edSl0.
  for (QWidget* w : {static_cast<QWidget*>(edSl1), static_cast<QWidget*>(edSl2), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(Label5)})
    w->hide();
  auto* slew = new QHBoxLayout(gbSlew);
  slew->addWidget(edSl0);
  slew->addWidget(Caption(QStringLiteral("A/sec (max 5)"), gbSlew));

  // Register limits, or in their place the voltage limit with the displayed current 5 pixels below.
  auto* familyColumn = new QVBoxLayout;
  familyColumn->setSpacing(5);
  familyColumn->addWidget(gbReg);
  familyColumn->addWidget(gbVlim);
  familyColumn->addWidget(rgCurrent);
  familyColumn->addWidget(gbSlew);
  familyColumn->addStretch(1);
  auto* ctrl = new QVBoxLayout(GroupBox2);
  ctrl->addWidget(pcType);
  ctrl->addWidget(GroupBox4);
  ctrl->addLayout(familyColumn);

  // Options and refresh times.
  GroupBox7 = new QGroupBox(QStringLiteral("Options"), this);
  GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
  cbOption = new QListWidget(GroupBox7);
  cbOption->setObjectName(QStringLiteral("cbOption"));
  cbOption->setSelectionMode(QAbstractItemView::NoSelection);
  // The item order is fixed: ShowDefinition and ReadDefinition address the options as items 0 to
  // 3.
  for (const char* text : {"Connect automatically on startup", "Zero current before shutdown", "Astigmatism shown as AMPS",
                           "Poll in thread "}) {
    auto* item = new QListWidgetItem(QLatin1String(text), cbOption);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // The list is fixed at exactly four rows plus its frame, so it never scrolls.
  cbOption->setFixedHeight(cbOption->sizeHintForRow(0) * 4 + 2 * cbOption->frameWidth() + 4);
  auto* opt = new QVBoxLayout(GroupBox7);
  opt->addWidget(cbOption);

  GroupBox3 = new QGroupBox(QStringLiteral("Screen refresh time (ms)"), this);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  edRefresh1 = NumEdit(GroupBox3, "edRefresh1", 0, true, 0, kInt32Max);
  edRefresh2 = NumEdit(GroupBox3, "edRefresh2", 0, true, 0, kInt32Max);
  auto* refresh = new QGridLayout(GroupBox3);
  refresh->addWidget(Caption(QStringLiteral("Active"), GroupBox3), 0, 0);
  refresh->addWidget(edRefresh1, 0, 1);
  refresh->addWidget(Caption(QStringLiteral("Standby"), GroupBox3), 1, 0);
  refresh->addWidget(edRefresh2, 1, 1);
  refresh->setRowStretch(2, 1);

  // Buttons.
  bnLoad = new QPushButton(QStringLiteral("Load .."), this);
  bnLoad->setObjectName(QStringLiteral("bnLoad"));
  bnSave = new QPushButton(QStringLiteral("Save .."), this);
  bnSave->setObjectName(QStringLiteral("bnSave"));
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bnLoad);
  buttons->addWidget(bnSave);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);

  auto* groups = new QGridLayout;
  groups->addWidget(GroupBox1, 0, 0);
  groups->addWidget(GroupBox2, 0, 1);
  groups->addWidget(GroupBox7, 1, 0);
  groups->addWidget(GroupBox3, 1, 1);
  auto* form = new QVBoxLayout(this);
  form->addLayout(names);
  form->addLayout(groups);
  form->addLayout(buttons);
  // The dialog keeps its size hint, so it shrinks and grows as ShowFamilyLayout hides and shows
  // groups.
  form->setSizeConstraint(QLayout::SetFixedSize);

  connect(Button1, &QPushButton::clicked, this, &TLnz2SetupDlg::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(bnTest, &QPushButton::clicked, this, [this] { bnTestClick(0); });
  connect(bnTest2, &QPushButton::clicked, this, [this] { bnTestClick(1); });
  // Changed is emitted only when the operator picks a tab, so programmatic page changes must call
  // ShowFamilyLayout themselves.
  connect(pcType, &TSetupPageControl::Changed, this, &TLnz2SetupDlg::pcTypeChange);
  connect(bnLoad, &QPushButton::clicked, this, &TLnz2SetupDlg::bnLoadClick);
  connect(bnSave, &QPushButton::clicked, this, &TLnz2SetupDlg::bnSaveClick);
}

void TLnz2SetupDlg::SelectPagesOfRecord() {
  // A ConnectType outside 0 to 2 is ignored by SetActivePageIndex, which leaves the page as it
  // was.
  pcConn->SetActivePageIndex(m_work.ConnectType);
  // A family with no page (a definition from elsewhere) shows the first page.
  const uint32_t family = FamilyOf(m_work);
  pcType->SetActivePageIndex(IsKnownFamily(family) ? static_cast<int>(family) : 0);
}

void TLnz2SetupDlg::ShowDefinition() {
  QListWidgetItem* pollInThread = cbOption->item(3);
  // The poll-in-thread option is shown ticked or not from the record but cannot be changed, and
  // ReadDefinition always stores pmTimer.
  pollInThread->setFlags(pollInThread->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));

  edDescr->setText(ReadText(m_work.LongDescr));
  edPS1->setText(ReadText(m_work.PSU1Name));
  edPS2->setText(ReadText(m_work.PSU2Name));
  edCOM->SetText(ReadText(m_work.COM1));
  edCOM2->SetText(ReadText(m_work.COM2));
  // Number fields get the record's values unrounded, and Value returns them with all their digits
  // until the operator edits the text.
  edBaud->SetValue(m_work.BaudRate[0]);
  edBaud2->SetValue(m_work.BaudRate[1]);
  edIP->setText(ReadText(m_work.IP));
  edPort->SetValue(m_work.IPPort);

  auto tick = [this](int i, bool on) { cbOption->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked); };
  tick(0, m_work.ConnectOnStartup);
  tick(1, m_work.ZeroBeforeDisconnect);
  tick(2, m_work.AstigIsAmps);
  tick(3, m_work.PollingMode == pmThread);

  edSl0->SetValue(m_work.SlewRate);
  edImin->SetValue(m_work.iMin);
  edImax->SetValue(m_work.iMax);
  edDelay->SetValue(m_work.ReadDelay);
  eddwMin->SetValue(m_work.dwMin);
  eddwMax->SetValue(m_work.dwMax);
  edVlim->SetValue(m_work.VoltLimit);

  // A poll delay of 0 in the record is shown as its default: 500 ms active, 10000 ms standby.
  edRefresh1->SetValue(m_work.PollDelay[0] != 0 ? m_work.PollDelay[0] : 500);
  edRefresh2->SetValue(m_work.PollDelay[1] != 0 ? m_work.PollDelay[1] : 10000);

  rgListen->SetItemIndex(m_work.RS232Mode);
  // Only the true-current flag decides the choice; ReadDefinition sets or clears it again from the
  // buttons.
  rgCurrent->SetItemIndex((m_work.CtrlType & ctTrueCurrentFlag) ? 1 : 0);
}

void TLnz2SetupDlg::ShowFamilyLayout() {
  const int family = pcType->ActivePageIndex();
  const bool heinz = family == ctHeinzinger;
  // Only the QX-405e shows the register limits. Because Refusal tests gbReg's visibility, the
  // dwMin/dwMax check also applies only to that family.
  gbReg->setVisible(family == ctQX405e);
  gbSlew->setVisible(!heinz);
  gbVlim->setVisible(heinz);
  rgCurrent->setVisible(heinz);
  // The second port, second baud rate and PSU labels appear only for the Heinzinger family, which
  // drives two supplies.
  for (QWidget* w : {static_cast<QWidget*>(edCOM2), static_cast<QWidget*>(edBaud2), static_cast<QWidget*>(lbP1),
                     static_cast<QWidget*>(lbP2)})
    w->setVisible(heinz);
  // Without a TestConnection callback neither test button appears. With one, the second button
  // appears only for a Heinzinger.
  const bool testable = static_cast<bool>(m_options.TestConnection);
  bnTest->setVisible(testable);
  bnTest2->setVisible(testable && heinz);
  // Button captions take the port text at the time of the call; later edits to the port field do
  // not update them.
  bnTest->setText(heinz ? QStringLiteral("Test ") + edCOM->Text() : QStringLiteral("Test connection"));
  if (heinz) bnTest2->setText(QStringLiteral("Test ") + edCOM2->Text());

  // A Heinzinger pair needs two links, which one network connection cannot give.
  pcConn->SetTabVisible(connEthernet, !heinz);
  // When Ethernet was active, it is moved to serial so no hidden page stays active.
  if (heinz && pcConn->ActivePageIndex() == connEthernet) pcConn->SetActivePageIndex(connSerial);
  pcConn->SetTabVisible(connVirtual, m_options.VirtualOption);
  rgListen->hide();
}

bool TLnz2SetupDlg::ReadDefinition() {
  const QString descr = edDescr->text();
  for (const QChar c : descr) {
    // A character without an 8-bit form would be stored as some other byte, maybe one of these.
    if ((c.unicode() < 128 && c.unicode() != 0 && std::strchr(kIllegalDescrChars, static_cast<char>(c.unicode()))) ||
        c.unicode() > 0xFF) {
      ShowMessageDlg(QStringLiteral("Illegal character in description:  ") + c, mtWarning, mbOK, 0);
      return false;
    }
  }

  // All changes go into a copy, so any refusal or "No" answer returns with m_work untouched.
  TCtrlDef d = m_work;
  WriteText(d.LongDescr, descr);
  WriteText(d.PSU1Name, edPS1->text());
  WriteText(d.PSU2Name, edPS2->text());
  d.ConnectType = static_cast<int16_t>(pcConn->ActivePageIndex());
  WriteText(d.COM1, edCOM->Text());
  // isHidden reads the widget's own flag, which is right even before the dialog is shown. A hidden
  // second port leaves COM2 as it was in the record.
  const bool secondLink = !edCOM2->isHidden();
  if (secondLink) WriteText(d.COM2, edCOM2->Text());

  d.BaudRate[0] = IntPart<int32_t>(edBaud->Value());
  bool standard = IsStandardBaud(d.BaudRate[0]);
  if (!edBaud2->isHidden()) {
    d.BaudRate[1] = IntPart<int32_t>(edBaud2->Value());
    standard = standard && IsStandardBaud(d.BaudRate[1]);
  }
  // For example, 9600 with a visible second rate of 250000 makes the dialog ask; "No" cancels the
  // whole read.
  if (!standard &&
      ShowMessageDlg(QStringLiteral("Non-standard baud rate. Continue??"), mtWarning, mbYes | mbNo, 0) != mrYes)
    return false;

  WriteText(d.IP, edIP->text());
  d.IPPort = IntPart<int32_t>(edPort->Value());

  d.ConnectOnStartup = cbOption->item(0)->checkState() == Qt::Checked;
  d.ZeroBeforeDisconnect = cbOption->item(1)->checkState() == Qt::Checked;
  d.AstigIsAmps = cbOption->item(2)->checkState() == Qt::Checked;
  // The polling mode is always stored as the timer, whatever item 3 shows.
  d.PollingMode = pmTimer;

  // Only the family bits are replaced. A page index of 2 keeps every other bit of CtrlType,
  // including the true-current flag set below.
  d.CtrlType = (d.CtrlType & ~ctFamilyMask) | (static_cast<uint32_t>(pcType->ActivePageIndex()) & ctFamilyMask);

  d.SlewRate = edSl0->Value();
  d.VoltLimit = edVlim->Value();
  d.iMax = edImax->Value();
  d.iMin = edImin->Value();
  d.ReadDelay = IntPart<int32_t>(edDelay->Value());
  d.dwMin = IntPart<uint32_t>(eddwMin->Value());
  d.dwMax = IntPart<uint32_t>(eddwMax->Value());
  d.PollDelay[0] = IntPart<int32_t>(edRefresh1->Value());
  d.PollDelay[1] = IntPart<int32_t>(edRefresh2->Value());

  if (rgCurrent->ItemIndex() == 1) d.CtrlType |= ctTrueCurrentFlag;
  else d.CtrlType &= ~ctTrueCurrentFlag;

  // Refusal runs last, on the filled copy, and also looks at widget visibility and the raw typed
  // slew value.
  const QString refusal = Refusal(d);
  if (!refusal.isEmpty()) {
    ShowMessageDlg(refusal, mtWarning, mbOK, 0);
    return false;
  }
  m_work = d;
  return true;
}

QString TLnz2SetupDlg::Refusal(const TCtrlDef& d) const {
  // Values the engine cannot work with, or that would not be stored as shown.
  if (!(d.iMin < d.iMax)) return QStringLiteral("The current limit Min must be below Max");
  if (!gbReg->isHidden() && !(d.dwMin < d.dwMax)) return QStringLiteral("The register limit Digital min must be below Digital max");
  // TypedValue is used because Value is already held at the maximum: a typed 6 would read as 5.001
  // and pass silently.
  if (edSl0->TypedValue() > edSl0->Maximum()) return QStringLiteral("The slew rate must not be above 5 A/sec");
  // Both port names are measured against the size of COM1, less one byte for the terminator.
  const int room = static_cast<int>(sizeof(TCtrlDef::COM1)) - 1;
  switch (d.ConnectType) {
    case connSerial:
      for (TSetupPortBox* port : {edCOM, edCOM2}) {
        // Hidden port boxes are skipped, so a long leftover COM2 text does not block a QX-405e or
        // Bruker definition.
        if (port->isHidden() || port->Text().size() <= room) continue;
        return QStringLiteral("The port name ") + port->Text() + QStringLiteral(" is longer than ") + QString::number(room) +
               QStringLiteral(" characters: give the adapter a short name (see the README)");
      }
      break;
    case connEthernet:
      if (!IsAddressOrHostName(edIP->text()))
        return QStringLiteral("The IP address ") + edIP->text() + QStringLiteral(" is neither an address like 192.168.0.10 nor a host name");
      if (d.IPPort < 1 || d.IPPort > 65535) return QStringLiteral("The port number must be between 1 and 65535");
      break;
    // The virtual connection needs no further checks.
    default:
      break;
  }
  return {};
}

void TLnz2SetupDlg::Button1Click() {
  if (!ReadDefinition()) return;
  // Only here does the caller's record change. Cancel, the close button and Esc leave it as it
  // was.
  m_caller = m_work;
  accept();
}

void TLnz2SetupDlg::bnTestClick(int Tag) {
  // The test runs on the record as read from the fields. If there is no callback, or the read is
  // refused, nothing is tested.
  if (!m_options.TestConnection || !ReadDefinition()) return;
  // The callback receives m_work by reference, so anything it changes stays in the working record.
  m_options.TestConnection(this, Tag, m_work);
}

void TLnz2SetupDlg::pcTypeChange() { ShowFamilyLayout(); }

void TLnz2SetupDlg::FormHelp() { ShowHelp(HelpContext, QString()); }

void TLnz2SetupDlg::keyPressEvent(QKeyEvent* Event) {
  // Plain F1 opens help. Shift+F1 and every other key go to QDialog, where Enter presses the
  // default OK button and Esc rejects.
  if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
    FormHelp();
    return;
  }
  QDialog::keyPressEvent(Event);
}

QString TLnz2SetupDlg::ChooseSetupFile(bool Save) {
  // Start at the setup file last used; without one, in the settings folder the first time and
  // where the dialog was left after that.
  QString& folder = Save ? m_sfdFolder : m_ofdFolder;
  const QString fn = ReadFN(m_work);
  // A record that names a setup file always starts in that file's folder, and the dialog is preset
  // to that file.
  if (!fn.isEmpty()) folder = QFileInfo(fn).absolutePath();
  else if (folder.isEmpty()) folder = m_options.SettingsFolder;
  const QString start = fn.isEmpty() ? folder : fn;
  const QString chosen =
      Save ? GetSaveFileName(QStringLiteral("Save PSU definition file"), kSetupFilter, QStringLiteral("ps2"), start,
                             fdOverwritePrompt | fdHideReadOnly)
           : GetOpenFileName(QStringLiteral("Load PSU definition file"), kSetupFilter, QStringLiteral("ps2"), start,
                             fdFileMustExist);
  // After a cancel the folder stays as set above, which may already be the named file's folder.
  if (!chosen.isEmpty()) folder = QFileInfo(chosen).absolutePath();
  return chosen;
}

void TLnz2SetupDlg::bnLoadClick() {
  if (ShowMessageDlg(QStringLiteral("This will overwrite the current settings. Continue??"), mtWarning, mbYes | mbNo, 0) != mrYes)
    return;
  const QString file = ChooseSetupFile(false);
  // Nothing happens on a cancel or a name that no longer exists, and m_work is left unchanged.
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  // ReadSetupFile changes m_work only on success, so after a read error the fields still match the
  // record.
  if (!ReadSetupFile(file, m_work)) {
    ShowMessageDlg(QStringLiteral("File read error"), mtError, mbOK, 0);
    return;
  }
  // Pages first, then layout, then fields: ShowFamilyLayout needs the family page selected, and
  // ShowDefinition then fills both visible and hidden fields.
  SelectPagesOfRecord();
  ShowFamilyLayout();
  ShowDefinition();
}

void TLnz2SetupDlg::bnSaveClick() {
  // The fields are read first so the file matches the dialog. A refusal or "No" answer saves
  // nothing.
  if (!ReadDefinition()) return;
  const QString file = ChooseSetupFile(true);
  if (file.isEmpty()) return;
  // WriteSetupFile stores the file's path into m_work before writing, so the working record keeps
  // the new name even if the write then fails.
  if (WriteSetupFile(file, m_work) != TSetupWriteResult::Written)
    ShowMessageDlg(QStringLiteral("File write error"), mtError, mbOK, 0);
}
