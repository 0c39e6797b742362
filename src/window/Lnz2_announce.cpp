/*
 * A stay-on-top tool window holding one centred label in the instrument font. ShowNotice sets its
 * text, sizes the window, centres it over its owner and paints it at once.
 */
#include "window/Lnz2_announce.h"

#include <QLabel>
#include <QVBoxLayout>

#include "window/Lnz2_digit.h"

TLnz2ConnectAnnouncer::TLnz2ConnectAnnouncer(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  auto* lay = new QVBoxLayout(this);
  message_ = new QLabel(this);
  message_->setFont(InstrumentFont(16));
  message_->setAlignment(Qt::AlignCenter);
  lay->addWidget(message_);
  setMinimumWidth(260);
}

void TLnz2ConnectAnnouncer::ShowNotice(const QString& Message) {
  message_->setText(Message);
  adjustSize();
  // Without an owner, the notice stays where it was last placed.
  if (QWidget* p = parentWidget()) {
    const QPoint c = p->mapToGlobal(p->rect().center());
    move(c.x() - width() / 2, c.y() - height() / 2);
  }
  show();
  repaint();
}

QString TLnz2ConnectAnnouncer::Notice() const { return message_->text(); }
