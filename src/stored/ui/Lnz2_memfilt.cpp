/*
 * Edits the memory's filter settings in a fixed-size dialog: the constructor builds the widgets
 * and fills them from the store, and Button1Click writes them back and closes with mrOk. The tick
 * box is the inverse of FilterOn, so a ticked box means no filtering.
 */
#include "stored/ui/Lnz2_memfilt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "stored/Lnz2_memstore.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_sysutil.h"

namespace {

// Places a label at X,Y and sizes it to its text, so captions need no width of their own.
QLabel* Caption(const QString& Text, QWidget* Parent, int X, int Y) {
  auto* l = new QLabel(Text, Parent);
  l->move(X, Y);
  l->adjustSize();
  return l;
}

QDateEdit* DatePicker(QWidget* Parent, const QString& Format, const QRect& Geometry) {
  auto* d = new QDateEdit(Parent);
  d->setCalendarPopup(true);
  d->setDisplayFormat(Format);
  d->setGeometry(Geometry);
  return d;
}

}  // namespace

TLnz2MemFilt::TLnz2MemFilt(QWidget* Owner, TLnz2MemStore& Memory)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), memory_(Memory) {
  setObjectName(QStringLiteral("Lnz2MemFilt"));
  setWindowTitle(QStringLiteral("Lnz2MemFilt"));
  QFont f = font();
  f.setPixelSize(14);
  setFont(f);

  cbOn = new QCheckBox(QStringLiteral("Show all memory items"), this);
  cbOn->setObjectName(QStringLiteral("cbOn"));
  cbOn->setGeometry(14, 10, 300, 24);

  GroupBox1 = new QGroupBox(QStringLiteral("Only show items that  .."), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(10, 42, 440, 130);
  // Both pickers show dates in the store's regional short date format.
  const QString format = memory_.Regional().ShortDateFormat;
  Caption(QStringLiteral("are dated beween "), GroupBox1, 12, 34);
  dtFrom = DatePicker(GroupBox1, format, QRect(140, 30, 124, 26));
  dtFrom->setObjectName(QStringLiteral("dtFrom"));
  Caption(QStringLiteral("and"), GroupBox1, 272, 34);
  dtTo = DatePicker(GroupBox1, format, QRect(300, 30, 128, 26));
  dtTo->setObjectName(QStringLiteral("dtTo"));
  Caption(QStringLiteral("AND contain the string"), GroupBox1, 12, 74);
  edFlt = new QLineEdit(GroupBox1);
  edFlt->setObjectName(QStringLiteral("edFlt"));
  edFlt->setGeometry(12, 94, 200, 26);
  Caption(QStringLiteral("in the name"), GroupBox1, 220, 98);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  Button1->setGeometry(350, 182, 100, 32);
  connect(Button1, &QPushButton::clicked, this, &TLnz2MemFilt::Button1Click);
  // The range and text only matter while the filter applies.
  connect(cbOn, &QCheckBox::toggled, GroupBox1, [this](bool all) { GroupBox1->setEnabled(!all); });
  setFixedSize(460, 224);

  // The widgets are filled after the toggled connection exists, so ticking the box also greys the
  // group; the explicit setEnabled covers the default, unticked case, where toggled never fires.
  dtFrom->setDate(memory_.DateFrom);
  dtTo->setDate(memory_.DateTo);
  edFlt->setText(memory_.FilterText);
  cbOn->setChecked(!memory_.FilterOn);
  GroupBox1->setEnabled(memory_.FilterOn);
}

// The four settings are copied back only here; closing any other way leaves the store untouched.
void TLnz2MemFilt::Button1Click() {
  memory_.DateFrom = dtFrom->date();
  memory_.DateTo = dtTo->date();
  memory_.FilterText = edFlt->text();
  memory_.FilterOn = !cbOn->isChecked();
  done(mrOk);
}

// F1 opens help topic HelpContext; every other key, Escape included, keeps the dialog's normal
// handling.
void TLnz2MemFilt::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QDialog::keyPressEvent(e);
}
