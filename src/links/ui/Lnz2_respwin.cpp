#include "links/ui/Lnz2_respwin.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include "support/Vqs_sysutil.h"

namespace {
constexpr int kMemLeft = 8;
constexpr int kMemTop = 8;
}  // namespace

TLnz2RespWin::TLnz2RespWin(QWidget* Owner, int MaxLines) : QWidget(Owner, Qt::Tool), text_(MaxLines) {
  setObjectName(QStringLiteral("Lnz2RespWin"));
  // The operator's close box ends the window; its owner sees that and unticks "Diagnostics".
  setAttribute(Qt::WA_DeleteOnClose);
  mem = new QPlainTextEdit(this);
  mem->setObjectName(QStringLiteral("mem"));
  mem->setReadOnly(true);
  mem->setLineWrapMode(QPlainTextEdit::NoWrap);
  mem->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  mem->setMaximumBlockCount(text_.MaxLines());
  mem->move(kMemLeft, kMemTop);
  redraw_ = new QTimer(this);
  redraw_->setSingleShot(true);
  redraw_->setInterval(RedrawIntervalMs);
  connect(redraw_, &QTimer::timeout, this, &TLnz2RespWin::Flush);
  resize(259, 156);
  FormResize();
}

void TLnz2RespWin::Changed() {
  if (!redraw_->isActive()) redraw_->start();
}

void TLnz2RespWin::AddText(const QString& Text) {
  text_.AddText(Text);
  Changed();
}

void TLnz2RespWin::ShowReply(const QString& Text) {
  text_.ShowReply(Text);
  Changed();
}

void TLnz2RespWin::ShowLines(const QStringList& Lines) {
  text_.ShowLines(Lines);
  Changed();
}

void TLnz2RespWin::Flush() {
  redraw_->stop();
  if (!text_.HasUpdate()) return;
  TLnz2TrafficText::TUpdate u = text_.TakeUpdate();
  if (u.Cleared) mem->clear();
  if (u.Added.isEmpty()) return;
  // Commands and replies carry their own line ends; the window's lines already end there.
  for (QString& l : u.Added)
    while (l.endsWith(QLatin1Char('\n')) || l.endsWith(QLatin1Char('\r'))) l.chop(1);
  mem->appendPlainText(u.Added.join(QLatin1Char('\n')));
}

void TLnz2RespWin::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize();
}

void TLnz2RespWin::FormResize() {
  mem->resize(qMax(0, width() - 2 * mem->x()), qMax(0, height() - 2 * mem->y()));
}

void TLnz2RespWin::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F1) {
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QWidget::keyPressEvent(Event);
}
