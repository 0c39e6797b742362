#include "window/Lnz2_spin2.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "window/Lnz2_digit.h"
#include "window/Lnz2_spinner.h"

TLnz2StepButton::TLnz2StepButton(const QString& Text, int Tag, QWidget* Parent)
    : QPushButton(Text, Parent), tag_(Tag) {
  setFocusPolicy(Qt::NoFocus);  // a stray key press must never step a supply current
  setAutoDefault(false);
}

void TLnz2StepButton::mousePressEvent(QMouseEvent* e) {
  mods_ = e->modifiers();
  QPushButton::mousePressEvent(e);
}

void TLnz2StepButton::mouseReleaseEvent(QMouseEvent* e) {
  // Shift may be pressed or let go between press and release: the release decides.
  mods_ = e->modifiers();
  QPushButton::mouseReleaseEvent(e);
}

void TLnz2StepButton::keyPressEvent(QKeyEvent* e) {
  mods_ = e->modifiers();
  QPushButton::keyPressEvent(e);
}

TLnz2Spin2::TLnz2Spin2(TLnz2Spinner* Spinner, QWidget* Parent) : QWidget(Parent), spinner_(Spinner) {
  resize(FrameWidth, FrameHeight);
  const int inner = FrameWidth - 6;
  QFont bf = InstrumentFont(22);
  bnUp = new TLnz2StepButton(QStringLiteral("+"), 1, this);
  bnUp->setGeometry(3, 0, inner, FaceTop - 2);
  bnUp->setFont(bf);
  vi = new TLnz2DigitDisplay(this);
  vi->setGeometry(3, FaceTop, inner, FaceHeight);
  vi->setToolTip(QStringLiteral("Shift-click adds 5 digits"));
  bnDn = new TLnz2StepButton(QStringLiteral("-"), -1, this);
  bnDn->setGeometry(3, FaceTop + FaceHeight + 2, inner, FrameHeight - FaceTop - FaceHeight - 2);
  bnDn->setFont(bf);
  // The digit itself takes the keyboard focus (Tab reaches the digits left to right); the step
  // buttons never do, so Space or Return cannot step a current by accident.
  setFocusPolicy(Qt::StrongFocus);
  connect(bnUp, &QPushButton::clicked, this, [this] { bnUpMouseUp(bnUp); });
  connect(bnDn, &QPushButton::clicked, this, [this] { bnUpMouseUp(bnDn); });
}

void TLnz2Spin2::SetStepSize(double x) {
  if (x != stepSize_) stepSize_ = x;
}

void TLnz2Spin2::SetLocked(bool b) {
  if (b == locked_) return;
  setEnabled(!b);
  bnUp->setEnabled(!b);
  bnDn->setEnabled(!b);
  locked_ = b;
}

void TLnz2Spin2::bnUpMouseUp(TLnz2StepButton* Button) {
  if (locked_ || !spinner_) return;
  const double units = (Button->ClickModifiers() & Qt::ShiftModifier) ? 5.0 : 1.0;
  spinner_->Step(stepSize_ * units * Button->Tag());
}

void TLnz2Spin2::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && !locked_ && spinner_) {
    const double units = (e->modifiers() & Qt::ShiftModifier) ? 5.0 : 1.0;
    spinner_->Step(stepSize_ * units * (key == Qt::Key_Up ? 1 : -1));
    return;
  }
  QWidget::keyPressEvent(e);
}

void TLnz2Spin2::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void TLnz2Spin2::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

void TLnz2Spin2::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  if (!hasFocus()) return;
  // The focused digit is framed, so the operator sees which figure the arrow keys step.
  QPainter p(this);
  p.setPen(QPen(QColor(255, 200, 0), 3));
  p.drawRect(vi->geometry().adjusted(-2, -2, 1, 1));
}
