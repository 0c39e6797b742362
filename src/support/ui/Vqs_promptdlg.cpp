/*
 * Builds the one-line prompt dialog at fixed design positions and lays it out again on each resize
 * and show. OK and Cancel stay at the right edge, and the height stays tied to the bevel.
 * InstallPromptResponder runs one dialog per request on the stack, owned by the active window, and
 * returns the modal result together with the edit's final text. SetInput and the setVisible
 * override keep the caret at the end of the text with nothing selected when the dialog appears.
 */
#include "support/ui/Vqs_promptdlg.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "support/Vqs_msgdlg.h"
#include "support/Vqs_prompt.h"

TVqsPromptDlg::TVqsPromptDlg(QWidget* Owner)
    : QDialog(Owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("VqsPromptDlg");
  setWindowTitle("Dialog");

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 262, 65);

  Prompt = new QLabel("Prompt", this);
  Prompt->setObjectName("Prompt");
  Prompt->setGeometry(16, 16, 230, 16);

  edInput = new QLineEdit("...", this);
  edInput->setObjectName("edInput");
  edInput->setGeometry(16, 40, 230, 21);
  QPalette pal = edInput->palette();
  pal.setColor(QPalette::Base, Qt::white);
  edInput->setPalette(pal);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(278, 8, 75, 25);
  OKBtn->setDefault(true);

  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(278, 38, 75, 25);
  CancelBtn->setAutoDefault(false);

  connect(OKBtn, &QPushButton::clicked, this, &TVqsPromptDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TVqsPromptDlg::reject);

  // The minimum width is 75 + 3 * 8 + 100 = 199.
  setMinimumWidth(OKBtn->width() + 3 * Bevel1->x() + 100);
  resize(361, 81);
  FormResize();
}

void TVqsPromptDlg::SetInput(const QString& Text) {
  edInput->setText(Text);
  edInput->deselect();
  edInput->setCursorPosition(static_cast<int>(Text.size()));
}

QString TVqsPromptDlg::GetInput() const { return edInput->text(); }

// done(mrOk) makes exec return mrOk rather than QDialog::Accepted. reject does the same with
// mrCancel for Cancel, Escape and the close request.
void TVqsPromptDlg::OKBtnClick() { done(mrOk); }

void TVqsPromptDlg::reject() { done(mrCancel); }

void TVqsPromptDlg::setVisible(bool Visible) {
  // The caret is saved before QDialog::setVisible moves the focus and selects the text.
  const int caret = edInput->cursorPosition();
  QDialog::setVisible(Visible);
  if (Visible) {
    edInput->deselect();
    edInput->setCursorPosition(caret);
  }
}

// With the design width of 361 and a margin of 8: OK moves to 361 - 75 - 8 = 278, the bevel
// becomes 278 - 16 = 262 wide, and the prompt and edit become 262 - 16 - 16 = 230 wide. The height
// is fixed at 65 + 16 = 81.
void TVqsPromptDlg::FormResize() {
  const int margin = Bevel1->x();
  OKBtn->move(width() - OKBtn->width() - margin, OKBtn->y());
  CancelBtn->move(OKBtn->x(), CancelBtn->y());
  Bevel1->resize(OKBtn->x() - 2 * margin, Bevel1->height());
  const int w = Bevel1->width() - Prompt->x() - 2 * margin;
  Prompt->resize(w, Prompt->height());
  edInput->setGeometry(Prompt->x(), edInput->y(), w, edInput->height());
  const int h = Bevel1->height() + 2 * Bevel1->y();
  // Setting the height only when it differs keeps the resize that setFixedHeight can cause from
  // running this layout over and over.
  if (minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);
}

void TVqsPromptDlg::FormShow() {
  // Centred on the screen.
  if (QScreen* s = screen()) {
    const QRect a = s->availableGeometry();
    // Places the dialog's centre on the centre of the screen's available area.
    move(a.center() - QPoint(width() / 2, height() / 2));
  }
  edInput->setFocus(Qt::OtherFocusReason);  // keeps the caret where SetInput put it
  FormResize();
  repaint();
}

void TVqsPromptDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TVqsPromptDlg::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  FormResize();
}

void InstallPromptResponder() {
  SetPromptResponder([](const TPromptRequest& r) {
    TVqsPromptDlg dlg(QApplication::activeWindow());
    if (!r.Caption.isEmpty()) dlg.setWindowTitle(r.Caption);
    dlg.Prompt->setText(r.Prompt);
    dlg.SetInput(r.Input);
    TPromptAnswer a;
    a.Result = dlg.exec();
    // The text is taken even after Cancel; the caller decides by Result.
    a.Text = dlg.GetInput();
    return a;
  });
}
