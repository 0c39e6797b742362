/*
 * Tests the real Qt dialogs behind the program's dialog functions. The ProgramDialogs fixture
 * installs the program's responders and removes all four afterwards. Each test arms WhenModal with
 * a callback that inspects and answers the next modal dialog of the given type. It then calls the
 * blocking function and checks the result and what the callback saw. Other tests build the prompt
 * dialog and the announcer directly to check results and layout.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <algorithm>

#include "common/test_env.h"
#include "modal_helper.h"
#include "support/Vqs_filedlg.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_notice.h"
#include "support/Vqs_prompt.h"
#include "support/ui/Vqs_announcer.h"
#include "support/ui/Vqs_msgbox.h"
#include "support/ui/Vqs_promptdlg.h"

namespace {

// Installs the program's own responders for one test and removes them afterwards.
class ProgramDialogs : public ::testing::Test {
 protected:
  void SetUp() override { InstallDialogResponders(); }
  void TearDown() override {
    // Passing nullptr removes each responder, so a later test does not inherit the program's
    // dialogs.
    SetMessageResponder(nullptr);
    SetPromptResponder(nullptr);
    SetFileDlgResponder(nullptr);
    SetNoticePresenter(nullptr);
  }
};

// The box's buttons from left to right, by caption.
QStringList ButtonRow(QMessageBox* Box) {
  // Buttons are sorted by their x position on screen, because the order of buttons() need not
  // match the layout. The '&' accelerator marks are removed so captions compare as plain text.
  QList<QAbstractButton*> b = Box->buttons();
  std::sort(b.begin(), b.end(), [](QAbstractButton* x, QAbstractButton* y) {
    return x->mapToGlobal(QPoint()).x() < y->mapToGlobal(QPoint()).x();
  });
  QStringList out;
  for (auto* x : b) out << x->text().remove('&');
  return out;
}

QAbstractButton* ButtonCalled(QMessageBox* Box, const QString& Caption) {
  // Returns the first button whose caption matches once '&' is removed, or nullptr if none does.
  for (auto* b : Box->buttons())
    if (b->text().remove('&') == Caption) return b;
  return nullptr;
}

}  // namespace

TEST_F(ProgramDialogs, MessageBoxShowsKindAndButtonsInTheFixedOrder) {
  QString title, text;
  QStringList row;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // WhenModal must be armed before the call, because ShowMessageDlg blocks until the box closes.
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    row = ButtonRow(box);
    ButtonCalled(box, "No")->click();
  });
  const int r = ShowMessageDlg("Are you sure? All hardware setup information will be lost!", mtWarning,
                               mbCancel | mbNo | mbYes | mbHelp);
  EXPECT_EQ(r, mrNo);
  EXPECT_EQ(title, "Warning");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(text, "Are you sure? All hardware setup information will be lost!");
  // The flags were combined as Cancel, No, Yes, Help, yet the row is always laid out Yes, No,
  // Cancel, Help.
  EXPECT_EQ(row, (QStringList{"Yes", "No", "Cancel", "Help"}));
}

TEST_F(ProgramDialogs, EveryButtonOfTheSetGivesItsModalResult) {
  struct {
    TMsgDlgType Kind;
    TMsgDlgButtons Buttons;
    const char* Press;
    int Result;
    const char* Title;
    QMessageBox::Icon Icon;
  } cases[] = {
      {mtConfirmation, mbOK | mbCancel, "OK", mrOk, "Confirm", QMessageBox::Question},
      {mtError, mbOK, "OK", mrOk, "Error", QMessageBox::Critical},
      {mtInformation, mbAbort | mbRetry | mbIgnore, "Ignore", mrIgnore, "Information", QMessageBox::Information},
      {mtConfirmation, mbRetry | mbClose, "Close", mrClose, "Confirm", QMessageBox::Question},
      {mtWarning, mbYes | mbNo | mbAll | mbNoToAll | mbYesToAll, "Yes to All", mrYesToAll, "Warning",
       QMessageBox::Warning},
      {mtWarning, mbAll | mbNoToAll, "No to All", mrNoToAll, "Warning", QMessageBox::Warning},
  };
  for (const auto& c : cases) {
    QString title;
    QMessageBox::Icon icon{};
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      icon = box->icon();
      ASSERT_NE(ButtonCalled(box, c.Press), nullptr) << c.Press;
      ButtonCalled(box, c.Press)->click();
    });
    EXPECT_EQ(ShowMessageDlg("question", c.Kind, c.Buttons), c.Result) << c.Press;
    EXPECT_EQ(title, c.Title);
    EXPECT_EQ(icon, c.Icon);
  }
}

TEST_F(ProgramDialogs, EscapeOnAMessageBoxAnswersCancel) {
  // Escape answers mrCancel.
  WhenModal<QMessageBox>([](QMessageBox* box) { PressKey(box, Qt::Key_Escape); });
  EXPECT_EQ(ShowMessageDlg("Really leave LENZO_20?", mtConfirmation, mbOK | mbCancel), mrCancel);
  QStringList row;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    row = ButtonRow(box);
    PressKey(box, Qt::Key_Return);
  });
  // A box given no buttons at all still shows OK, and Return presses it for mrOk.
  EXPECT_EQ(ShowMessageDlg("no buttons given", mtInformation, 0), mrOk) << "a box without buttons still has OK";
  EXPECT_EQ(row, QStringList{"OK"});
}

TEST_F(ProgramDialogs, OpenDialogStartsAtTheFileAndReturnsTheChoice) {
  const QString dir = MakeTestFolder("ps2");
  QFile(dir + "/beamline.ps2").open(QIODevice::WriteOnly);
  QString title, suffix, directory;
  QStringList filters;
  QFileDialog::FileMode mode{};
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    filters = d->nameFilters();
    suffix = d->defaultSuffix();
    directory = d->directory().absolutePath();
    mode = d->fileMode();
    d->selectFile(dir + "/beamline.ps2");
    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept checks the choice
  });
  // The start path names a file, yet the dialog opens in that file's folder. The pipe filter is
  // converted, and the default suffix loses its leading dot.
  const QString chosen = GetOpenFileName("Load PSU definition file", "LENZO files|*.ps2|All files|*.*", ".PS2",
                                         dir + "/beamline.ps2");
  EXPECT_EQ(chosen, dir + "/beamline.ps2");
  EXPECT_EQ(title, "Load PSU definition file");
  EXPECT_EQ(filters, (QStringList{"LENZO files (*.ps2)", "All files (*)"}));
  EXPECT_EQ(suffix, "PS2");
  EXPECT_EQ(directory, dir);
  EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

TEST_F(ProgramDialogs, SaveDialogAddsTheDefaultExtensionAndCancelGivesNothing) {
  const QString dir = MakeTestFolder("ps2");
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    // The operator types a name without extension.
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("new setup");
    static_cast<QDialog*>(d)->accept();  // QFileDialog::accept checks the choice
  });
  // The typed name keeps its space and gets the default extension exactly as given, ".PS2".
  EXPECT_EQ(GetSaveFileName("Save PSU definition file", "LENZO files|*.ps2|All files|*.*", ".PS2", dir),
            dir + "/new setup.PS2");
  // Rejecting the dialog gives an empty string.
  WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(GetSaveFileName("Save PSU definition file", "LENZO files|*.ps2", ".PS2", dir), "");
}

TEST_F(ProgramDialogs, PromptReturnsTheTypedNameOrCancel) {
  WhenModal<TVqsPromptDlg>([](TVqsPromptDlg* d) {
    EXPECT_EQ(d->Prompt->text(), "Enter new name for ..Beam A..");
    EXPECT_EQ(d->windowTitle(), "Rename");
    // 6 is the length of "Beam A", so the caret sits at the end with nothing selected, and typed
    // text is added after it.
    EXPECT_EQ(d->edInput->cursorPosition(), 6) << "caret after the last character";
    EXPECT_FALSE(d->edInput->hasSelectedText());
    TypeText(d->edInput, " 2");
    PressKey(d->edInput, Qt::Key_Return);  // OK is the default button
  });
  QString name = "Beam A";
  EXPECT_EQ(ShowPromptDlg("Rename", "Enter new name for ..Beam A..", name), mrOk);
  EXPECT_EQ(name, "Beam A 2");

  WhenModal<TVqsPromptDlg>([](TVqsPromptDlg* d) {
    TypeText(d->edInput, "ignored");
    // Escape throws away the typed text, so the caller's string stays "kept".
    PressKey(d->edInput, Qt::Key_Escape);
  });
  QString other = "kept";
  EXPECT_EQ(ShowPromptDlg("", "Enter name of new memory position", other), mrCancel);
  EXPECT_EQ(other, "kept");
}

// exec returns the modal result of the pressed button. A dialog built directly has the title
// "Dialog" and the input "...".
TEST(PromptDialog, CancelButtonGivesModalResultCancel) {
  TVqsPromptDlg d;
  WhenModal<TVqsPromptDlg>([](TVqsPromptDlg* w) { w->CancelBtn->click(); });
  EXPECT_EQ(d.exec(), mrCancel);
  WhenModal<TVqsPromptDlg>([](TVqsPromptDlg* w) { w->OKBtn->click(); });
  EXPECT_EQ(d.exec(), mrOk);
  EXPECT_EQ(d.windowTitle(), "Dialog");
  EXPECT_EQ(d.GetInput(), "...");
}

TEST(PromptDialog, WideningKeepsTheButtonsRightAndGrowsTheEditField) {
  TVqsPromptDlg d;
  d.show();
  // The height is fixed at 81, and the OK button's right edge sits one bevel margin, Bevel1->x(),
  // in from the dialog's edge.
  EXPECT_EQ(d.height(), 81);
  EXPECT_EQ(d.OKBtn->geometry().right() + 1, d.width() - d.Bevel1->x());
  const int editBefore = d.edInput->width();
  d.resize(600, 200);
  QApplication::processEvents();
  EXPECT_EQ(d.height(), 81) << "the height stays fixed by the bevel";
  EXPECT_EQ(d.OKBtn->x(), 600 - d.OKBtn->width() - d.Bevel1->x());
  EXPECT_EQ(d.CancelBtn->x(), d.OKBtn->x());
  EXPECT_EQ(d.Bevel1->width(), d.OKBtn->x() - 2 * d.Bevel1->x());
  // The edit grows by exactly the width gained over 361, the starting width. For example, an edit
  // 250 wide becomes 489 at 600.
  EXPECT_EQ(d.edInput->width(), editBefore + 600 - 361);
  EXPECT_EQ(d.Prompt->width(), d.edInput->width());
  EXPECT_EQ(d.edInput->x(), d.Prompt->x());
}

TEST(Announcer, PleaseWaitIsAsTallAsTheHeaderBand) {
  TVqsAnnouncer a;
  a.setWindowTitle("Connecting");
  a.ShowNotice("Please wait...");
  // A one-line notice makes the window exactly HeaderHeight tall and 322 wide. Notes holds the
  // title and then the current message, and only the message is replaced by a second notice.
  EXPECT_EQ(a.height(), TVqsAnnouncer::HeaderHeight);
  EXPECT_EQ(a.width(), 322);
  EXPECT_EQ(a.smeHeader->text(), "Please wait...");
  EXPECT_EQ(a.smeHeader->width(), a.width());
  EXPECT_EQ(a.Notes, (QStringList{"Connecting", "Please wait..."}));
  EXPECT_EQ(a.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(a.sme->count(), 0);

  a.ShowNotice("Still waiting");  // a second notice replaces the first
  EXPECT_EQ(a.Notes, (QStringList{"Connecting", "Still waiting"}));
}

TEST_F(ProgramDialogs, BusyNoticeShowsTheAnnouncerForTheBusyPeriod) {
  QWidget owner;
  owner.show();
  QApplication::setActiveWindow(&owner);
  {
    // The announcer is created as a child of the active window, so findChildren on owner finds it.
    TBusyNotice busy("Connecting", "Please wait...");
    auto shown = owner.findChildren<TVqsAnnouncer*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0]->isVisible());
    EXPECT_EQ(shown[0]->windowTitle(), "Connecting");
    EXPECT_EQ(shown[0]->smeHeader->text(), "Please wait...");
    // On the screen before the caller blocks (a connection attempt lets no paint through).
    ASSERT_NE(shown[0]->windowHandle(), nullptr);
    // isExposed shows the window is on screen by the time the constructor returns.
    EXPECT_TRUE(shown[0]->windowHandle()->isExposed());
  }
  EXPECT_TRUE(owner.findChildren<TVqsAnnouncer*>().isEmpty()) << "destroyed when the busy period ends";
}
