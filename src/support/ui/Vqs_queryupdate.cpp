/*
 * Builds the "Update available" dialog from a TUpdateRecord. The left column holds the icon, the
 * product name, the current and new versions, a status line and four buttons; the release notes
 * sit on the right and stay hidden until Details is pressed. The constructor creates the widgets
 * and layouts, then FormCreate fills them and decides whether the launch button stays. LayOut
 * sizes the window for the current details state. Each button ends the dialog with its own modal
 * result, except Details, which only toggles the notes.
 */
#include "support/ui/Vqs_queryupdate.h"

#include "support/Vqs_msgdlg.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TVqsQueryUpdate::TVqsQueryUpdate(QWidget* Owner, const TUpdateRecord& Record, const QString& WebSite)
    : QDialog(Owner) {
  setObjectName("VqsQueryUpdate");
  setWindowTitle("Update available");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont f("Tahoma");
  f.setPointSize(8);
  setFont(f);

  // Helper that creates a label parented to the dialog, with the given object name and word wrap.
  auto label = [this](const char* Name, const QString& Text, bool Wrap) {
    auto* l = new QLabel(Text, this);
    l->setObjectName(Name);
    l->setWordWrap(Wrap);
    return l;
  };
  iconImage = label("iconImage", {}, false);
  iconImage->setFixedSize(56, 56);
  iconImage->setScaledContents(true);
  lbName = label("lbName", "...", true);
  QFont big = font();
  big.setPointSize(11);
  big.setBold(true);
  lbName->setFont(big);
  Label1 = label("Label1", "Current version", false);
  lbCurr = label("lbCurr", "...", true);
  lbNewVer = label("lbNewVer", {}, false);
  lbNewVer->setFont(big);
  lbStatus = label("lbStatus", "has been downloaded and is ready to install", true);
  lbStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbStatus->setMinimumWidth(300);  // the status and the web address on one line where they fit

  auto button = [this](const char* Name, const QString& Text) {
    auto* b = new QPushButton(Text, this);
    b->setObjectName(Name);
    // No button becomes default by taking focus, so Enter always goes to the one explicitly made
    // default.
    b->setAutoDefault(false);
    return b;
  };
  bnMore = button("bnMore", "Details >>");
  bnLaunch = button("bnLaunch", "Close and launch installer");
  bnClose = button("bnClose", "Close without installing");
  bnCancel = button("bnCancel", "Cancel shutdown");
  bnCancel->setDefault(true);  // Enter keeps the program open

  mem = new QPlainTextEdit(this);
  mem->setObjectName("mem");
  mem->setReadOnly(true);
  // The notes use the system's fixed-width font, so aligned text in them stays aligned.
  mem->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  mem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mem->setMinimumWidth(500);

  auto* versions = new QGridLayout();
  versions->addWidget(Label1, 0, 0);
  versions->addWidget(lbCurr, 0, 1);
  auto* left = new QVBoxLayout();
  auto* head = new QHBoxLayout();
  head->addWidget(iconImage, 0, Qt::AlignTop);
  head->addWidget(lbName, 1);
  left->addLayout(head);
  left->addLayout(versions);
  left->addWidget(lbNewVer);
  left->addWidget(lbStatus);
  left->addStretch(1);
  for (QPushButton* b : {bnMore, bnLaunch, bnClose, bnCancel}) left->addWidget(b);
  // Only this layout is given the dialog; the other layouts become its children as they are added.
  auto* all = new QHBoxLayout(this);
  all->addLayout(left, 0);
  all->addWidget(mem, 1);

  connect(bnMore, &QPushButton::clicked, this, &TVqsQueryUpdate::bnMoreClick);
  // Launch, close and cancel map to mrYes, mrNo and mrCancel, the results the caller reads from
  // exec.
  connect(bnLaunch, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(bnClose, &QPushButton::clicked, this, [this] { done(mrNo); });
  connect(bnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  FormCreate(Record, WebSite);
}

void TVqsQueryUpdate::FormCreate(const TUpdateRecord& Record, const QString& WebSite) {
  // The application's window icon is drawn at 56 by 56, the size of the image label.
  iconImage->setPixmap(QApplication::windowIcon().pixmap(56, 56));
  lbNewVer->setText("New version " + VersionToText(Record.NewVersion));
  lbName->setText(Record.ProductLabel);
  lbCurr->setText(VersionToText(Record.CurrentVersion));
  QFile notes(Record.VersionFile());
  if (notes.open(QIODevice::ReadOnly))
    mem->setPlainText(QString::fromLatin1(notes.read(256 * 1024)));
  else
    mem->setPlainText("The release notes are no longer in " + Record.DownloadFolder);
  // Proven again now: the file may have changed since it was downloaded.
  FLaunchOffered = (Record.Status & usDownloaded) && FileMatchesDigest(Record.InstallerFile(), Record.InstallerSha256);
  // Without a proven installer, the launch button is hidden, the close button only closes, and the
  // status names the web site instead.
  if (!FLaunchOffered) {
    bnLaunch->hide();
    bnClose->setText("Close program");
    lbStatus->setText("is available from " + WebSite);
  }
  LayOut();
}

void TVqsQueryUpdate::bnMoreClick() {
  FDetails = !FDetails;
  bnMore->setText(FDetails ? "Hide <<" : "Details >>");
  LayOut();
}

void TVqsQueryUpdate::LayOut() {
  mem->setVisible(FDetails);
  // The minimum size is reset so that adjustSize can shrink the window again once the notes are
  // hidden.
  setMinimumSize(0, 0);
  adjustSize();
  // With details shown the window is at least 715 by 244, and a larger size from adjustSize is
  // kept.
  if (FDetails) resize(std::max(width(), 715), std::max(height(), 244));
}
