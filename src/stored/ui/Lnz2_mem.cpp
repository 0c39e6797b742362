/*
 * Builds the fixed-layout stored-settings dialog over a TLnz2MemStore. The list shows the items
 * that the store's View lets through, the panels show the selected item's values and date, and the
 * buttons load, update, add, remove, rename or filter. List rows map to item indexes through
 * rows_, so every action goes through SelectedItem. Each change saves the whole file, reports a
 * failed write once through writeReport_, and refills the list. ExecModal first rereads the file
 * when it has changed on disk.
 */
#include "stored/ui/Lnz2_mem.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "stored/ui/Lnz2_memfilt.h"
#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_prompt.h"
#include "support/Vqs_sysutil.h"
#include "window/Lnz2_rescale.h"

namespace {

// The list's background while the filter hides items, so that a narrowed list stands out.
const QColor kMoneyGreen(192, 220, 192);

QLabel* Panel(QWidget* Parent, const QRect& Geometry) {
  auto* p = new QLabel(Parent);
  p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  p->setAlignment(Qt::AlignCenter);
  p->setGeometry(Geometry);
  return p;
}

QPushButton* Button(const QString& Caption, QWidget* Parent, const QRect& Geometry) {
  auto* b = new QPushButton(Caption, Parent);
  // Without auto-default, a button that has focus does not become the default button that Return
  // presses.
  b->setAutoDefault(false);
  b->setGeometry(Geometry);
  return b;
}

void SetListColour(QListWidget* List, const QColor& Colour) {
  QPalette p = List->palette();
  // Returns early when the colour is already set, so FillList can call this on every refill.
  if (p.color(QPalette::Base) == Colour) return;
  p.setColor(QPalette::Base, Colour);
  List->setPalette(p);
}

}  // namespace

TLnz2Mem::TLnz2Mem(TLnz2SettingsTarget& Owner, const QString& SectionName, const QString& FileName, int ValueCount,
                   const TLnz2Regional& Regional)
    : QDialog(Owner.TargetWidget(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      Store(SectionName, FileName, ValueCount, Regional),
      owner_(Owner),
      regional_(Regional) {
  setObjectName(QStringLiteral("Lnz2Mem"));
  QFont f = font();
  f.setPixelSize(14);
  setFont(f);

  lbCount = new QLabel(this);
  lbCount->setObjectName(QStringLiteral("lbCount"));
  lbCount->setGeometry(10, 8, 440, 22);
  cbMem = new QListWidget(this);
  cbMem->setObjectName(QStringLiteral("cbMem"));
  cbMem->setGeometry(10, 34, 240, 300);
  SetListColour(cbMem, Qt::white);
  // A placeholder until FormShow fills the list from the store.
  cbMem->addItem(QStringLiteral("Memory empty"));

  constexpr int x = 262, wide = 260, half = 127;
  pnDate = Panel(this, QRect(x, 34, wide, 26));
  pnDate->setObjectName(QStringLiteral("pnDate"));
  for (int i = 0; i < 7; ++i) {
    // Even indexes take the left column and odd indexes the right, all at the same height; only
    // pn[0] and pn[1] can become visible.
    pn[i] = Panel(this, QRect(x + (i % 2) * (half + 6), 66, half, 26));
    pn[i]->setObjectName(QStringLiteral("pn%1").arg(i));
    // Only the two currents are shown; the beam values stay in the item.
    pn[i]->setVisible(i < ValueCount && i < 2);
  }
  bnGo = Button(QStringLiteral("Load this .."), this, QRect(x, 102, wide, 32));
  GroupBox4 = new QGroupBox(QStringLiteral("Save currents .."), this);
  GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
  GroupBox4->setGeometry(x, 142, wide, 74);
  bnS1 = Button(QStringLiteral(".. in this slot"), GroupBox4, QRect(6, 30, 121, 32));
  bnS2 = Button(QStringLiteral(".. as a new slot"), GroupBox4, QRect(133, 30, 121, 32));
  bnRename = Button(QStringLiteral("Rename"), this, QRect(x, 226, half, 32));
  bnDel = Button(QStringLiteral("Remove"), this, QRect(x + half + 6, 226, half, 32));
  bnPurge = Button(QStringLiteral("Filter"), this, QRect(x, 302, half, 32));
  Button1 = Button(QStringLiteral("Close"), this, QRect(x + half + 6, 302, half, 32));
  const std::pair<QPushButton*, int> tagged[] = {
      {bnGo, tagLoad}, {bnS1, tagUpdate}, {bnS2, tagNew}, {bnDel, tagRemove}, {bnRename, tagRename}};
  for (auto [b, tag] : tagged) {
    b->setProperty("Tag", tag);
    // Each button passes its own tag, so the one handler bnGoClick serves all five actions.
    connect(b, &QPushButton::clicked, this, [this, tag = tag] { bnGoClick(tag); });
  }
  bnGo->setObjectName(QStringLiteral("bnGo"));
  bnS1->setObjectName(QStringLiteral("bnS1"));
  bnS2->setObjectName(QStringLiteral("bnS2"));
  bnRename->setObjectName(QStringLiteral("bnRename"));
  bnDel->setObjectName(QStringLiteral("bnDel"));
  bnPurge->setObjectName(QStringLiteral("bnPurge"));
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(bnPurge, &QPushButton::clicked, this, &TLnz2Mem::bnPurgeClick);
  // Close ends the dialog through reject, which returns mrCancel.
  connect(Button1, &QPushButton::clicked, this, &TLnz2Mem::reject);
  connect(cbMem, &QListWidget::itemClicked, this, [this] { cbMemClick(); });
  // Both a click and a keyboard move refresh the panels; FillList blocks these signals and calls
  // cbMemClick itself.
  connect(cbMem, &QListWidget::currentRowChanged, this, [this] { cbMemClick(); });
  setFixedSize(x + wide + 10, 344);

  setWindowTitle(SectionName + QStringLiteral(": Stored settings"));
  // The file is read once here; ExecModal rereads it only when its bytes have changed.
  Store.LoadFile(QDate::currentDate());
}

int TLnz2Mem::ExecModal() {
  if (Store.ChangedOnDisk()) Store.LoadFile(QDate::currentDate());
  FormShow();
  return exec();
}

void TLnz2Mem::reject() { done(mrCancel); }

void TLnz2Mem::FormShow() {
  FillList();
  bnS2->setEnabled(true);
  // Filter is enabled only while there are items; New needs no selection, so it stays enabled.
  bnPurge->setEnabled(!Store.Items.empty());
  UpdateItemButtons();
}

void TLnz2Mem::UpdateItemButtons() {
  // The item buttons act on the selected item only: with no row standing for an item (the
  // filter hides all, or after a removal) there is nothing for them to act on.
  const bool item = SelectedItem() >= 0;
  for (QPushButton* b : {bnGo, bnS1, bnRename, bnDel}) b->setEnabled(item);
}

void TLnz2Mem::FillList() {
  const TMemoryListView view = Store.View(Values);
  rows_ = view.Rows;
  // Signals are blocked while the list is rebuilt, so cbMemClick does not run on half-filled rows;
  // it runs once at the end.
  const QSignalBlocker quiet(cbMem);
  cbMem->clear();
  for (int k : rows_) cbMem->addItem(Store.Items[static_cast<size_t>(k)].Name);
  if (rows_.empty()) {
    cbMem->addItem(QStringLiteral("Memory empty"));
    // The placeholder row stands for no item, so no row is made current and the item buttons are
    // disabled.
    cbMem->setCurrentRow(-1);
  } else {
    // Match is a row index within rows_, not an item index.
    cbMem->setCurrentRow(view.Match);
  }
  cbMemClick();
  lbCount->setText(view.CountText);
  SetListColour(cbMem, view.Narrowed ? kMoneyGreen : QColor(Qt::white));
}

int TLnz2Mem::SelectedItem() const {
  const int row = cbMem->currentRow();
  // Any row beyond rows_, such as the "Memory empty" placeholder, maps to -1.
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1;
}

void TLnz2Mem::cbMemClick() {
  const int k = SelectedItem();
  if (k < 0) {
    for (QLabel* p : pn) p->clear();
  } else {
    const MemoryItem& item = Store.Items[static_cast<size_t>(k)];
    // All seven panels are filled, hidden ones included.
    for (int i = 0; i < 7; ++i) pn[i]->setText(FormatFixed(4, item.Values[static_cast<size_t>(i)]));
    // A date of 0 means no date, so the panel stays empty.
    pnDate->setText(item.Date > 0 ? regional_.FormatDateTime(SerialToDateTime(item.Date)) : QString());
  }
  UpdateItemButtons();
}

void TLnz2Mem::SelectItem(int Item) {
  for (size_t row = 0; row < rows_.size(); ++row)
    if (rows_[row] == Item) {
      cbMem->setCurrentRow(static_cast<int>(row));
      return;
    }
}

void TLnz2Mem::ConfirmBeam(MemoryItem& Item) {
  TLnz2Rescale dialog(owner_, 1);
  dialog.exec();
  // Whatever the dialog held when it closed.
  const TLnz2Beam beam = dialog.NewBeam();
  // Slots 4, 5 and 6 are the beam part of the settings vector; they are replaced with the dialog's
  // beam however it was closed.
  Item.Values[4] = beam.Energy;
  Item.Values[5] = beam.Mass;
  Item.Values[6] = ChargeAsInteger(beam.Charge);
}

void TLnz2Mem::SaveAndReport() {
  const bool written = Store.SaveFile();
  // The warning appears only on the first failure in a row, and the changed items stay in Store
  // whether or not the file was written.
  writeReport_.After(written, QStringLiteral("The memory file ") + Store.FileName + QStringLiteral(" could not be written (") +
                                  Store.WriteError() +
                                  QStringLiteral("). The stored settings are kept only until the program ends."));
}

void TLnz2Mem::bnGoClick(int Tag) {
  const int selected = SelectedItem();
  const bool needsItem = Tag != tagNew;
  if (needsItem && selected < 0) return;  // never act on an item the list does not show
  // For tagNew with nothing selected, k is 0 and name is empty; that branch uses neither of them.
  const size_t k = static_cast<size_t>(std::max(selected, 0));
  const QString name = selected >= 0 ? Store.Items[k].Name : QString();
  bool removed = false;
  const auto yes = [](const QString& question) {
    return ShowMessageDlg(question, mtConfirmation, mbYes | mbNo, 0) == mrYes;
  };
  switch (Tag) {
    case tagLoad: {
      const bool load = yes(QStringLiteral("Load currents for ") + name + QStringLiteral("?"));
      // Only the first ValueCount values go to the working vector; the rest of Values keeps its
      // contents.
      if (load)
        for (int i = 0; i < Store.ValueCount; ++i) Values[i] = Store.Items[k].Values[static_cast<size_t>(i)];
      SaveAndReport();
      // done ends exec, so ExecModal's caller gets MemoryLoadResult only when the load was
      // confirmed.
      done(load ? MemoryLoadResult : mrCancel);
      return;
    }
    case tagUpdate:
      if (yes(QStringLiteral("Update the currents for ") + name + QStringLiteral("?"))) {
        MemoryItem& item = Store.Items[k];
        // All seven values are copied from the working vector, and then ConfirmBeam replaces slots
        // 4 to 6.
        for (int i = 0; i < 7; ++i) item.Values[static_cast<size_t>(i)] = Values[i];
        ConfirmBeam(item);
        item.Date = DateTimeToSerial(QDateTime::currentDateTime());
      }
      break;
    case tagNew: {
      QString text;
      if (ShowPromptDlg(QStringLiteral("Dialog"), QStringLiteral("Enter name of new memory position"), text) == mrOk &&
          !text.isEmpty()) {
        MemoryItem item;
        item.Name = TLnz2MemStore::ItemName(text);
        for (int i = 0; i < 7; ++i) item.Values[static_cast<size_t>(i)] = Values[i];
        ConfirmBeam(item);
        item.Date = DateTimeToSerial(QDateTime::currentDateTime());
        // The new item goes to the end of Items. The selection afterwards is whatever was selected
        // before, not the new item.
        Store.Items.push_back(item);
      }
      break;
    }
    case tagRemove:
      if (yes(QStringLiteral("Delete ") + name + QStringLiteral("?"))) {
        // Removal shifts every later item down by one, so the old index no longer names the same
        // item; the selection is therefore cleared below.
        Store.Items.erase(Store.Items.begin() + static_cast<std::ptrdiff_t>(k));
        removed = true;
      }
      break;
    case tagRename: {
      QString text = name;
      if (ShowPromptDlg(QStringLiteral("Dialog"), QStringLiteral("Enter new name for ..") + name + QStringLiteral(".."), text) ==
              mrOk &&
          !text.isEmpty()) {
        Store.Items[k].Name = TLnz2MemStore::ItemName(text);
        // A rename counts as a change to the item, so its date moves to now.
        Store.Items[k].Date = DateTimeToSerial(QDateTime::currentDateTime());
      }
      break;
    }
    default:
      // An unknown tag does nothing, not even a save.
      return;
  }
  SaveAndReport();
  FormShow();
  if (removed) {
    // After a removal no row is current, and the item buttons stay disabled until the operator
    // picks a row.
    cbMem->setCurrentRow(-1);
    cbMemClick();
  } else if (selected >= 0) {
    // After any other action the same item index is selected again, if the filter still shows it.
    SelectItem(selected);
  }
}

void TLnz2Mem::bnPurgeClick() {
  TLnz2MemFilt filter(this, Store);
  // Store is passed to the filter dialog, and the list is rebuilt from Store once that dialog
  // closes.
  filter.exec();
  FormShow();
}

void TLnz2Mem::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    // F1 opens the help at HelpContext and is not passed on; every other key goes to QDialog,
    // which answers Escape with reject.
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QDialog::keyPressEvent(e);
}
