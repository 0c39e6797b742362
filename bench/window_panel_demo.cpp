// Shows two virtual controllers in a main-window frame, for looking at the panel: one ramping,
// one settled on the strength page. Runs until closed, or for --seconds N.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include "control/Lnz2_psuctrl.h"
#include "window/Lnz2_psuwin.h"

namespace {
TCtrlDef VirtualController(const char* name, const char* psu1, const char* psu2, bool amps) {
  TCtrlDef d = NewControllerDefaults();
  WriteText(d.LongDescr, name);
  WriteText(d.PSU1Name, psu1);
  WriteText(d.PSU2Name, psu2);
  d.ConnectType = connVirtual;
  d.PollingMode = pmTimer;
  d.PollDelay[0] = 100;
  d.PollDelay[1] = 100;
  d.AstigIsAmps = amps;
  return d;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int seconds = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]) == "--seconds") seconds = QString(argv[i + 1]).toInt();

  QMainWindow main;
  main.setWindowTitle("LENZO 2");
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);

  auto* w1 = new TLnz2PsuWin(nullptr, VirtualController("Q1 Quadrupole doublet, line A", "Q1 PSU1", "Q1 PSU2", false));
  auto* w2 = new TLnz2PsuWin(nullptr, VirtualController("Q2 Quadrupole triplet, line B", "Q2 PSU1", "Q2 PSU2", true));
  int y = 0;
  for (TLnz2PsuWin* w : {w1, w2}) {
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->move(0, y);
    sub->show();
    y += sub->height() + 4;
  }
  main.resize(w1->width() + 40, y + 40);
  main.show();

  for (TLnz2PsuWin* w : {w1, w2}) w->bnConnectClick();
  // Once the supplies report on: computer control, then currents.
  QTimer::singleShot(400, [&] {
    w1->tbControl->setValue(1);
    w2->tbControl->setValue(1);
  });
  QTimer::singleShot(800, [&] {
    const double a[7] = {42.5, 12.25, 0, 0, 0, 0, 0};
    w1->ApplySettings(a, 2);
    const double b[7] = {6.4, 5.2, 0, 0, 0, 0, 0};
    w2->ApplySettings(b, 2);
    w2->pgc->setCurrentIndex(1);
  });
  if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  return app.exec();
}
