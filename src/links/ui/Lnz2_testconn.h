#pragma once
// The connection test terminal: opened modally from the setup dialog for one link of the
// definition being edited. It reports whether the link opened and then works as a small
// terminal: a typed command is sent once or every second, and the replies are shown with the
// time of day.

#include <QDialog>

#include <memory>
#include <string>

#include "control/Lnz2_ctrldef.h"
#include "links/Lnz2_testsession.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TNetLink;

class TLnz2TestConn : public QDialog {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 130;

  // Link: 0 for link 1, 1 for link 2. The definition is read, never changed. Socket: the
  // network client to use (a telnet client of its own when null).
  TLnz2TestConn(QWidget* Owner, int Link, const TCtrlDef& Definition, std::unique_ptr<TNetLink> Socket = nullptr);
  ~TLnz2TestConn() override;

  // Handlers (also the operator's actions).
  void bnSendClick();
  void cbAutoClick();
  void tmRepeatTimer();
  void cbPrevChange(int Index);
  void bnCloseClick();
  void telnetDataAvailable(const std::string& Data);
  void SendOnce();

  TLnz2TestSession& Session() { return *session_; }
  bool AutoMode = false;
  bool Running = false;
  bool Closing = false;

  QLabel* lbStatus;
  QFrame* pn;
  QLabel* Label1;
  QLineEdit* edIn;
  QPushButton* bnSend;
  QCheckBox* cbCRLF;
  QComboBox* cbPrev;
  QCheckBox* cbAuto;
  QLabel* Label2;
  QPlainTextEdit* memOut;
  QPushButton* bnClose;
  QTimer* tmRepeat;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void reject() override;  // Escape and the close box end like "Close"

 private:
  void FormResize();
  void AddLines(const QStringList& Lines);

  std::unique_ptr<TNetLink> telnet_;
  std::unique_ptr<TLnz2TestSession> session_;
};
