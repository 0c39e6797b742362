// Shows the diagnostics windows on the supply simulator, for looking at them (not a benchmark):
// a controller window on a pseudo-terminal in background mode with "Diagnostics" ticked and its
// response window beside it, and the connection test terminal on a TCP port after a few
// sends. Runs until closed, or for --seconds N.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/Lnz2_respwinlink.h"
#include "common/e2e_sim.h"
#include "control/Lnz2_psuctrl.h"
#include "links/ui/Lnz2_testconn.h"
#include "support/Vqs_msgdlg.h"
#include "window/Lnz2_psuwin.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int seconds = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]) == "--seconds") seconds = QString(argv[i + 1]).toInt();
  SetMessageResponder([](const TMessageRequest& r) {
    std::fprintf(stderr, "message box: %s\n", r.Text.toLocal8Bit().constData());
    return int(mrOk);
  });

  TE2eSim serialSim, tcpSim;
  if (!serialSim.Start({"--pty", "--quiet"}) || !tcpSim.Start({"--tcp", "0", "--quiet"})) {
    std::fprintf(stderr, "psu-sim did not start (%s)\n", PSU_SIM_PATH);
    return 1;
  }
  PsuWinHooks().MakeResponseWindow = [](QWidget* Owner) { return MakeResponseWindow(Owner); };

  TCtrlDef d = NewControllerDefaults();
  WriteText(d.LongDescr, "Q3 doublet, line C");
  d.CtrlType = ctQX405e;
  d.ConnectType = connSerial;
  d.RS232Mode = rmBackground;
  d.PollingMode = pmTimer;
  d.BaudRate[0] = 115200;
  WriteText(d.COM1, serialSim.Endpoint);
  TLnz2PsuWin win(nullptr, d);
  win.move(10, 10);
  win.show();
  win.ConnectController();
  win.cbDiag->setChecked(true);
  win.Refresh();
  if (QWidget* rw = win.ResponseWindow ? win.ResponseWindow->ResponseWidget() : nullptr) {
    rw->move(win.x() + win.width() + 30, 10);
    rw->resize(520, 360);
  }

  TCtrlDef t = d;
  WriteText(t.LongDescr, "Q4 triplet, line D");
  t.ConnectType = connEthernet;
  WriteText(t.IP, "127.0.0.1");
  t.IPPort = tcpSim.Port();
  TLnz2TestConn term(nullptr, 0, t);
  term.move(10, win.height() + 80);
  term.resize(620, 380);
  term.show();
  for (const char* cmd : {"C1R", "G1,3276", "S"}) {
    term.edIn->setText(cmd);
    term.bnSendClick();
  }

  if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  const int rc = app.exec();
  win.DisconnectController();
  return rc;
}
