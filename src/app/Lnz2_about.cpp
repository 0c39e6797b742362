/*
 * Builds the fixed-size About dialog from absolutely placed widgets and fills them in the
 * constructor. The product name comes from ApplicationTitle(). The version line comes from
 * AboutVersionText, fed with the version words and with BuildDateText applied to the program file.
 * The dialog is centred on the primary screen each time it is shown.
 */
#include "app/Lnz2_about.h"

#include "app/Lnz2_app.h"
#include "app/Lnz2_artwork.h"
#include "support/Vqs_format.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

QString BuildDateText(const QString& ProgramFile) {
  const QFileInfo fi(ProgramFile);
  if (!fi.exists()) return QString();
  const QDateTime t = fi.lastModified();
  const QLocale loc = QLocale::system();
  // A file modified at exactly 00:00:00.000 shows only its date in the short format; any other
  // time shows date and time.
  if (t.time() == QTime(0, 0)) return loc.toString(t.date(), QLocale::ShortFormat);
  return loc.toString(t, QLocale::ShortFormat);
}

QString AboutVersionText(const TVersionWords& W, const QString& BuildDate) {
  // W[2], the release word, is not shown; the minor and build words are formatted by
  // FormatIntDigits to two and three digits.
  return "Version: " + QString::number(W[0]) + "." + FormatIntDigits(W[1], 2) + "." + FormatIntDigits(W[3], 3) +
         "  Build date: " + BuildDate;
}

TLnz2About::TLnz2About(QWidget* Owner, const TVersionWords& VersionWords, const QString& ProgramFile)
    : QDialog(Owner) {
  setObjectName("Lnz2About");
  setWindowTitle("About this program");
  // Only a title and a close button are shown; with setFixedSize the user cannot resize the
  // dialog.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(295, 342);
  QFont f("Tahoma");
  f.setPointSize(8);
  setFont(f);

  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setGeometry(12, 12, 48, 48);
  ProgramIcon->setPixmap(Lnz2ProgramIconPixmap(48));

  ProductName = new QLabel(this);
  ProductName->setObjectName("ProductName");
  QFont pf("Arial");
  pf.setPointSize(14);
  pf.setBold(true);
  ProductName->setFont(pf);
  QPalette pp = ProductName->palette();
  pp.setColor(QPalette::WindowText, QColor(0, 0, 128));
  ProductName->setPalette(pp);
  ProductName->setGeometry(72, 12, 211, 28);

  Copyright = new QLabel(this);
  Copyright->setObjectName("Copyright");
  Copyright->setGeometry(72, 42, 211, 18);

  Version = new QLabel(this);
  Version->setObjectName("Version");
  Version->setGeometry(12, 70, 271, 18);

  CREDITS = new QLabel("CREDITS", this);
  CREDITS->setObjectName("CREDITS");
  CREDITS->setGeometry(12, 98, 271, 16);
  CREDITS->setAlignment(Qt::AlignHCenter);

  cfg = new QTextEdit(this);
  cfg->setObjectName("cfg");
  cfg->setReadOnly(true);
  cfg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette cp = cfg->palette();
  cp.setColor(QPalette::Base, cp.color(QPalette::Window));
  cfg->setPalette(cp);
  cfg->setGeometry(12, 116, 271, 178);

  OKButton = new QPushButton("Close", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  OKButton->setGeometry(107, 304, 81, 26);
  // Close ends the dialog with result 1, which is what exec() then returns.
  connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });

  // FormCreate
  ProductName->setText(ApplicationTitle());
  // An empty ProgramFile falls back to the running executable, so the build date is that file's
  // modification time.
  const QString file = ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile;
  Version->setText(AboutVersionText(VersionWords, BuildDateText(file)));
  Copyright->setText(QString::fromUtf8("Copyright \u00A9 QX"));
  const QStringList credits = {
      "Concept and software: QX",
      "Electronic design and manufacture: QX",
      "",
      "Built with Qt 6, tinyxml2, libtelnet and libcurl",
      "",
      "All other trademarks are the property of their respective owners.",
  };
  for (const QString& line : credits) {
    cfg->append(line);
    // setAlignment acts on the block under the cursor, which after append is the line just added,
    // so each credit line is centred separately.
    cfg->setAlignment(Qt::AlignHCenter);
  }
  // Returns the cursor to the start so the text shows from the top rather than scrolled to the
  // last appended line.
  cfg->moveCursor(QTextCursor::Start);
}

void TLnz2About::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The base showEvent runs first, then the frame is centred on the primary screen's available
  // area; with no primary screen the dialog keeps its position.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}
