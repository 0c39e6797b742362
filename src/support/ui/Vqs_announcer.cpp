/*
 * Builds and shows the busy notice window, a bold centred header band over a frameless list.
 * InstallNoticePresenter registers a presenter that creates one announcer per notice, owned by the
 * active window. The presenter sets the caption, fills the window through ShowNotice, shows it and
 * waits until it is painted, then returns a function that deletes it. The caption must be set
 * before ShowNotice, because ShowNotice copies it into Notes.
 */
#include "support/ui/Vqs_announcer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QWindow>

#include "support/Vqs_notice.h"

// The window starts at 322 by 234, with the header across the top and the list filling the rest;
// ShowNotice later fixes the real height.
TVqsAnnouncer::TVqsAnnouncer(QWidget* Owner)
    : QWidget(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("VqsAnnouncer");
  QFont f = font();
  f.setPointSize(12);
  setFont(f);

  smeHeader = new QLabel(this);
  smeHeader->setObjectName("smeHeader");
  QFont hf("Tahoma");
  hf.setPointSize(12);
  hf.setBold(true);
  smeHeader->setFont(hf);
  smeHeader->setAlignment(Qt::AlignCenter);
  smeHeader->setAutoFillBackground(true);
  QPalette hp = smeHeader->palette();
  hp.setColor(QPalette::Window, QColor(0xD8, 0xE4, 0xF8));
  smeHeader->setPalette(hp);

  sme = new QListWidget(this);
  sme->setObjectName("sme");
  sme->setFrameShape(QFrame::NoFrame);

  resize(322, 234);
  smeHeader->setGeometry(0, 0, width(), HeaderHeight);
  sme->setGeometry(0, HeaderHeight, width(), height() - HeaderHeight);
}

// Rebuilds Notes as caption then message, and sizes the window to the header plus one row height
// per list item. With no rows, as after the clear here, h is HeaderHeight (30) and the list is
// hidden.
void TVqsAnnouncer::ShowNotice(const QString& Message) {
  sme->clear();
  Notes.clear();
  Notes << windowTitle();
  smeHeader->setText(Message);
  Notes << Message;

  const int items = sme->count();
  // sizeHintForRow(0) is only asked when a row exists, and every row is taken to be as tall as the
  // first.
  const int itemHeight = items > 0 ? sme->sizeHintForRow(0) : 0;
  const int h = HeaderHeight + items * itemHeight;
  setFixedSize(width(), h);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  smeHeader->setGeometry(0, 0, width(), HeaderHeight);
  sme->setGeometry(0, HeaderHeight, width(), items * itemHeight);
  sme->setVisible(items > 0);
}

void InstallNoticePresenter() {
  SetNoticePresenter([](const QString& Title, const QString& Message) -> std::function<void()> {
    // With no active window the parent is null and the announcer is a top-level window.
    auto* a = new TVqsAnnouncer(QApplication::activeWindow());
    a->setWindowTitle(Title);
    a->ShowNotice(Message);
    a->show();
    // The caller blocks next (a connection attempt): the notice must be on the screen first,
    // so wait (briefly) until the window system has mapped it, then paint it at once.
    QElapsedTimer waited;
    waited.start();
    // windowHandle() is null until a native window exists. Each pass waits at most 20 ms without
    // handling user input, and the 500 ms limit keeps a window that is never exposed from holding
    // up the caller.
    while (a->windowHandle() && !a->windowHandle()->isExposed() && waited.elapsed() < 500)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    a->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The QPointer becomes null if the announcer was already destroyed, for example with its
    // owner, and deleting a null pointer does nothing.
    QPointer<TVqsAnnouncer> p(a);
    return [p] { delete p.data(); };
  });
}
