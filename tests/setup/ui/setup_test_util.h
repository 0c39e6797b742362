#pragma once
// Helpers of the setup tests: expected message boxes answered in order (any other box fails the
// test), a scripted file dialog, and typing into a control as the operator would.

#include "setup/Lnz2_setupfiledlg.h"
#include "support/Vqs_msgdlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

class TExpectedBoxes {
 public:
  struct Box { TMsgDlgType Kind; QString Text; TMsgDlgButtons Buttons; int Answer; };
  explicit TExpectedBoxes(std::initializer_list<Box> boxes = {}) : m_expected(boxes) {
    m_previous = SetMessageResponder([this](const TMessageRequest& r) {
      m_seen.push_back(r);
      if (m_expected.empty()) {
        ADD_FAILURE() << "unexpected box: " << r.Text.toStdString();
        return int(mrCancel);
      }
      const Box b = m_expected.front();
      m_expected.pop_front();
      EXPECT_EQ(r.Text.toStdString(), b.Text.toStdString());
      EXPECT_EQ(r.Kind, b.Kind) << r.Text.toStdString();
      EXPECT_EQ(r.Buttons, b.Buttons) << r.Text.toStdString();
      return b.Answer;
    });
  }
  ~TExpectedBoxes() {
    SetMessageResponder(m_previous);
    EXPECT_TRUE(m_expected.empty()) << m_expected.size() << " expected box(es) never shown";
  }
  void Expect(const Box& b) { m_expected.push_back(b); }
  size_t SeenCount() const { return m_seen.size(); }

 private:
  std::deque<Box> m_expected;
  std::vector<TMessageRequest> m_seen;
  TMessageResponder m_previous;
};

// Answers the setup file dialogs with the given names in order ("" = cancelled) and records
// what each dialog was asked to show.
class TScriptedFileDialog {
 public:
  explicit TScriptedFileDialog(std::initializer_list<QString> answers = {}) : m_answers(answers) {
    m_previous = SetSetupFileDialog([this](const TSetupFileDialogRequest& r) {
      m_requests.push_back(r);
      if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << r.Title.toStdString();
        return QString();
      }
      const QString a = m_answers.front();
      m_answers.pop_front();
      return a;
    });
  }
  ~TScriptedFileDialog() {
    SetSetupFileDialog(m_previous);
    EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " file dialog(s) never shown";
  }
  void Answer(const QString& name) { m_answers.push_back(name); }
  const std::vector<TSetupFileDialogRequest>& Requests() const { return m_requests; }

 private:
  std::deque<QString> m_answers;
  std::vector<TSetupFileDialogRequest> m_requests;
  TSetupFileDialog m_previous;
};

// Sends key presses for each character, so validators and length limits apply as to typing.
inline void TypeInto(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}
