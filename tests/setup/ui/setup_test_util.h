#pragma once
// Typing into a control as the operator would, so validators and length limits apply.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

inline void TypeInto(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}
