#pragma once
// A modal one-line input dialog: a prompt above an edit field, with OK and Cancel.
// Program code asks through ShowPromptDlg (support/Vqs_prompt.h) so that tests can answer;
// InstallPromptResponder makes that call run this dialog.

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TVqsPromptDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TVqsPromptDlg(QWidget* Owner = nullptr);

  // Sets the input text and puts the caret after its last character (nothing selected).
  void SetInput(const QString& Text);
  QString GetInput() const;

  // exec() returns mrOk (1) for OK and mrCancel (2) for Cancel or Escape.
  void reject() override;
  // QDialog focuses the edit as if tabbed into, which would select the whole text; the input
  // keeps the caret where SetInput put it instead.
  void setVisible(bool Visible) override;

  // Lays the controls out for the current width; the height follows the bevel.
  void FormResize();

  QFrame* Bevel1;
  QLabel* Prompt;
  QLineEdit* edInput;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void OKBtnClick();
  void FormShow();
};

// ShowPromptDlg -> TVqsPromptDlg (owner: the active window).
void InstallPromptResponder();
