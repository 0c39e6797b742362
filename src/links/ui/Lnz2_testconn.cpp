/*
 * Builds the dialog's widgets by hand and sends every action through a TLnz2TestSession, which
 * opens the link, turns a typed command into sent bytes and result lines, and turns incoming data
 * and a peer close into lines too. The network client is either the one passed in or a telnet
 * client made here, and the session holds only a raw pointer to it. Send works two ways: once per
 * click, or in Auto mode as a Start/Stop switch for a one-second repeat timer. Close, Escape and
 * the close box all set Closing, stop the timer and close the session before the dialog ends. The
 * client's callbacks are cleared in the destructor, before the session goes.
 */
#include "links/ui/Lnz2_testconn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "links/Lnz2_telnet.h"
#include "support/Vqs_format.h"
#include "support/Vqs_sysutil.h"

namespace {
constexpr int kMargin = 8;  // left margin of the panel and top margin of the status label
}

TLnz2TestConn::TLnz2TestConn(QWidget* Owner, int Link, const TCtrlDef& Definition, std::unique_ptr<TNetLink> Socket)
    : QDialog(Owner), telnet_(std::move(Socket)) {
  setObjectName(QStringLiteral("Lnz2TestConn"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  setSizeGripEnabled(true);

  lbStatus = new QLabel(QStringLiteral("Connection status"), this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->move(kMargin, kMargin);

  pn = new QFrame(this);
  pn->setObjectName(QStringLiteral("pn"));
  pn->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Label1 = new QLabel(QStringLiteral("Input string"), pn);
  Label1->setObjectName(QStringLiteral("Label1"));
  edIn = new QLineEdit(pn);
  edIn->setObjectName(QStringLiteral("edIn"));
  edIn->setStyleSheet(QStringLiteral("QLineEdit { background-color: #ccffcc; }"));
  bnSend = new QPushButton(QStringLiteral("Send"), pn);
  bnSend->setObjectName(QStringLiteral("bnSend"));
  bnSend->setDefault(true);
  cbCRLF = new QCheckBox(QStringLiteral("Add CR-LF"), pn);
  cbCRLF->setObjectName(QStringLiteral("cbCRLF"));
  cbCRLF->setChecked(true);
  cbPrev = new QComboBox(pn);
  cbPrev->setObjectName(QStringLiteral("cbPrev"));
  cbAuto = new QCheckBox(QStringLiteral("Auto"), pn);
  cbAuto->setObjectName(QStringLiteral("cbAuto"));

  Label2 = new QLabel(QStringLiteral("Response"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  memOut = new QPlainTextEdit(this);
  memOut->setObjectName(QStringLiteral("memOut"));
  memOut->setReadOnly(true);
  memOut->setFont(QFont(QStringLiteral("Monospace"), 9));
  // A long session of "Auto" keeps its newest lines only.
  memOut->setMaximumBlockCount(5000);
  bnClose = new QPushButton(QStringLiteral("Close"), this);
  bnClose->setObjectName(QStringLiteral("bnClose"));
  bnClose->setAutoDefault(false);

  tmRepeat = new QTimer(this);
  tmRepeat->setObjectName(QStringLiteral("tmRepeat"));
  tmRepeat->setInterval(1000);

  // The input row of the panel.
  const int rowH = edIn->sizeHint().height();
  Label1->move(kMargin, kMargin);
  Label1->adjustSize();
  edIn->setGeometry(kMargin, Label1->y() + Label1->height() + 3, 220, rowH);
  bnSend->setGeometry(edIn->x() + edIn->width() + 6, edIn->y(), 80, rowH);
  cbCRLF->move(bnSend->x() + bnSend->width() + 10, edIn->y());
  cbCRLF->adjustSize();
  cbPrev->setGeometry(kMargin, edIn->y() + rowH + 6, 220, cbPrev->sizeHint().height());
  cbAuto->move(cbCRLF->x(), cbPrev->y());
  cbAuto->adjustSize();
  // The panel's size comes from cbCRLF's right edge and cbPrev's bottom, each plus the margin.
  // FormResize later stretches its width and keeps this height.
  pn->resize(cbCRLF->x() + cbCRLF->width() + kMargin, cbPrev->y() + cbPrev->height() + kMargin);
  lbStatus->adjustSize();

  connect(bnSend, &QPushButton::clicked, this, &TLnz2TestConn::bnSendClick);
  connect(cbAuto, &QCheckBox::clicked, this, &TLnz2TestConn::cbAutoClick);
  connect(cbPrev, &QComboBox::activated, this, &TLnz2TestConn::cbPrevChange);
  connect(bnClose, &QPushButton::clicked, this, &TLnz2TestConn::bnCloseClick);
  connect(tmRepeat, &QTimer::timeout, this, &TLnz2TestConn::tmRepeatTimer);

  // FormCreate
  setWindowTitle(TLnz2TestSession::Caption(Definition, Link));
  // A client passed in is used as it is; only when none is given is a telnet client of its own
  // made here.
  if (!telnet_) {
    auto telnet = std::make_unique<TLnz2Telnet>();
    telnet->SetTerminal(QStringLiteral("dumb"));
    telnet->SetPort(9100);
    telnet_ = std::move(telnet);
  }
  // Both callbacks capture this, which is why the destructor clears them.
  telnet_->OnDataAvailable = [this](const std::string& Data) { telnetDataAvailable(Data); };
  // On a peer close the session's lines for it are shown, and the status label is resized so a
  // longer text is not cut off.
  telnet_->OnDisconnected = [this] { AddLines(session_->PeerClosed()); lbStatus->setText(session_->Status()); lbStatus->adjustSize(); };
  // The session keeps telnet_.get() only; telnet_ keeps ownership, so the session must be
  // destroyed first.
  session_ = std::make_unique<TLnz2TestSession>(Definition, Link, telnet_.get());
  session_->Open();
  lbStatus->setText(session_->Status());
  lbStatus->adjustSize();
  // The dialog starts in single-send mode with the timer stopped, matching AutoMode and Running
  // being false.
  cbAuto->setChecked(false);
  tmRepeat->stop();

  // The window is at least 460 wide: a 400-pixel panel gives 460, a 500-pixel one gives 516.
  resize(qMax(460, pn->width() + 2 * kMargin), 360);
  setMinimumSize(pn->width() / 2, 200);
  FormResize();
}

TLnz2TestConn::~TLnz2TestConn() {
  tmRepeat->stop();
  if (telnet_) {
    telnet_->OnDataAvailable = nullptr;
    telnet_->OnDisconnected = nullptr;
  }
  session_.reset();  // the engine goes before the network client it uses
}

void TLnz2TestConn::AddLines(const QStringList& Lines) {
  // memOut keeps 5000 blocks at most, so the oldest lines drop off as new ones come.
  for (const QString& l : Lines) memOut->appendPlainText(l);
}

void TLnz2TestConn::SendOnce() {
  // With no engine nothing is sent and the history stays as it is.
  if (!session_->HasEngine()) return;
  // CR-LF goes only on the bytes sent, so the history holds the text as typed.
  std::string text = ToBytes(edIn->text());
  if (cbCRLF->isChecked()) text += "\r\n";
  AddLines(session_->SendOnce(text));
  lbStatus->setText(session_->Status());
  lbStatus->adjustSize();
  // History: one entry per command, the newest first.
  const QString typed = edIn->text();
  // A command already in the list is neither added again nor moved to the front.
  if (cbPrev->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    cbPrev->insertItem(0, typed);
    cbPrev->setCurrentIndex(0);
  }
}

void TLnz2TestConn::bnSendClick() {
  if (!AutoMode) {
    SendOnce();
    return;
  }
  // While Running, cbAuto is disabled, so the mode cannot change in the middle of a repeat.
  Running = !Running;
  bnSend->setText(Running ? QStringLiteral("Stop") : QStringLiteral("Start"));
  if (Running) tmRepeat->start();
  else tmRepeat->stop();
  cbAuto->setEnabled(!Running);
}

void TLnz2TestConn::cbAutoClick() {
  // A click that arrives while repeating changes nothing.
  if (Running) return;
  AutoMode = cbAuto->isChecked();
  bnSend->setText(AutoMode ? QStringLiteral("Start") : QStringLiteral("Send"));
}

void TLnz2TestConn::tmRepeatTimer() {
  if (!Closing) SendOnce();
}

void TLnz2TestConn::cbPrevChange(int Index) {
  // activated may report -1 when there is no item; the field is then left as it is.
  if (Index >= 0) edIn->setText(cbPrev->itemText(Index));
}

void TLnz2TestConn::bnCloseClick() {
  // The repeat stops before the engine goes; a tick already on its way then does nothing.
  Closing = true;
  tmRepeat->stop();
  Running = false;
  session_->Close();
  // The dialog always ends as Accepted, because reject also comes here.
  done(QDialog::Accepted);
}

void TLnz2TestConn::reject() { bnCloseClick(); }

void TLnz2TestConn::telnetDataAvailable(const std::string& Data) { AddLines(session_->DataLines(Data)); }

void TLnz2TestConn::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  FormResize();
}

void TLnz2TestConn::FormResize() {
  const int w = width();
  // The panel sits below the status label, whose height changes with its text. The qMax keeps the
  // width from going negative in a very narrow window.
  pn->setGeometry(kMargin, lbStatus->y() + lbStatus->height() + kMargin, qMax(0, w - 2 * kMargin), pn->height());
  Label2->move(kMargin, pn->y() + pn->height() + kMargin);
  Label2->adjustSize();
  // The Close button is centered at the bottom, and memOut fills the space between Label2 and it:
  // with a window 360 high and a 30-pixel button, the button's top is at 322.
  bnClose->move((w - bnClose->width()) / 2, height() - kMargin - bnClose->height());
  const int memTop = Label2->y() + Label2->height() + 3;
  memOut->setGeometry(pn->x(), memTop, pn->width(), qMax(0, bnClose->y() - kMargin - memTop));
}

void TLnz2TestConn::keyPressEvent(QKeyEvent* Event) {
  // F1 opens help at HelpContext instead of passing the key to the dialog.
  if (Event->key() == Qt::Key_F1) {
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QDialog::keyPressEvent(Event);
}
