/*
 * Shows a TVqsLogBook's lines in a read-only, unwrapped memo, with a button that hands the log
 * folder to FolderOpener. The book owns the files; its FileOpened, Reloaded and LineAdded signals
 * retitle the window, replace the memo's text or append one line. Layout is done by hand from the
 * memo's design margins on each resize, and each show scrolls to the start of the last line. The
 * closing_ flag, set only by CloseLog, decides whether a close really closes or only minimises.
 */
#include "support/ui/Vqs_logfile.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "support/ui/Vqs_helpview.h"

namespace {
// Design positions: the memo's left and top give the margins.
constexpr int kMemoLeft = 8;
// FormResize reads the margins back from mm->x() and mm->y(), so the memo must stay at this
// position.
constexpr int kMemoTop = 8;
}  // namespace

TVqsLogFile::TVqsLogFile(QWidget* Owner, const QString& LogFolder, const QString& ImportFile)
    : QWidget(Owner, Qt::Window), log_(LogFolder, ImportFile, this) {
  setObjectName("VqsLogFile");
  setWindowTitle("KADEX log file");

  mm = new QPlainTextEdit(this);
  mm->setObjectName("mm");
  mm->setReadOnly(true);
  mm->setLineWrapMode(QPlainTextEdit::NoWrap);
  mm->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mm->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mm->setGeometry(kMemoLeft, kMemoTop, 400, 297);

  bnOpen = new QPushButton("Open file location", this);
  bnOpen->setObjectName("bnOpen");
  bnOpen->setGeometry(287, 313, 121, 25);
  connect(bnOpen, &QPushButton::clicked, this, &TVqsLogFile::bnOpenClick);

  // The default opener drops the success result of OpenFolderInBrowser.
  FolderOpener = [](const QString& Folder) { OpenFolderInBrowser(Folder); };

  connect(&log_, &TVqsLogBook::FileOpened, this,
          [this](const QString& FileName) { setWindowTitle("Log file " + QFileInfo(FileName).fileName()); });
  connect(&log_, &TVqsLogBook::Reloaded, this, &TVqsLogFile::Reload);
  connect(&log_, &TVqsLogBook::LineAdded, this, [this](const QString& Line) { mm->appendPlainText(Line); });

  resize(416, 346);
  FormResize();
}

bool TVqsLogFile::OpenLog() { return log_.OpenLog(); }

int TVqsLogFile::AddLine(const QString& Text, bool Announce) { return log_.AddLine(Text, Announce); }

// Replaces the whole memo with the book's current lines, one per text line.
void TVqsLogFile::Reload() {
  const QStringList lines = log_.Lines();
  mm->setPlainText(lines.join('\n'));
  if (lines.isEmpty()) mm->clear();
}

void TVqsLogFile::CloseLog() {
  // Set before closing, so that closeEvent accepts the close instead of minimising. Inside an MDI
  // sub-window, the sub-window is the one closed and deleted, and this widget goes with it.
  closing_ = true;
  QWidget* w = this;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) w = sub;
  w->close();
  w->deleteLater();
}

void TVqsLogFile::FormResize() {
  const int w = width();
  const int h = height();
  // Worked with the design size 416 by 346 and margins of 8: the memo becomes 400 wide, the button
  // moves to 287, 313, and the memo height becomes 313 - 16 = 297. These are the constructor's own
  // values.
  mm->resize(w - 2 * mm->x(), mm->height());
  bnOpen->move(w - mm->x() - bnOpen->width(), h - mm->y() - bnOpen->height());
  mm->resize(mm->width(), bnOpen->y() - 2 * mm->y());
}

void TVqsLogFile::FormShow() {
  // The last line, read from its start: the time stamps stay in view.
  mm->moveCursor(QTextCursor::End);
  mm->moveCursor(QTextCursor::StartOfLine);
  mm->ensureCursorVisible();
  // Scrolls fully down and back to column 0 in case ensureCursorVisible left the view short or
  // scrolled sideways.
  mm->verticalScrollBar()->setValue(mm->verticalScrollBar()->maximum());
  mm->horizontalScrollBar()->setValue(0);
}

void TVqsLogFile::bnOpenClick() {
  if (FolderOpener) FolderOpener(log_.LogFolder());
}

void TVqsLogFile::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FormShow();
}

void TVqsLogFile::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize();
}

void TVqsLogFile::closeEvent(QCloseEvent* Event) {
  if (closing_) {
    Event->accept();
    return;
  }
  // The log stays open: its own close box only minimises it inside the main frame.
  Event->ignore();
  // Minimising the sub-window keeps the log inside the main frame; without a sub-window the widget
  // itself is minimised.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->showMinimized();
  else
    showMinimized();
}
