/*
 * Shows the given controller captions in a multi-selection list, sorted without regard to case,
 * each item carrying its window pointer. Delete is enabled only while something is selected.
 * Delete or a double-click copies the chosen windows into the caller's list in list order and
 * accepts, while Cancel rejects and leaves that list empty.
 */
#include "setup/Lnz2_psulistsel.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TLnz2PsuListSel::TLnz2PsuListSel(QWidget* Owner, const QList<TPsuListEntry>& Controllers, QList<QWidget*>& Result)
    : QDialog(Owner), m_result(Result) {
  setObjectName(QStringLiteral("Lnz2PsuListSel"));
  setWindowTitle(QStringLiteral("Select power supply interface to delete"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);

  lbPsu = new QListWidget(this);
  lbPsu->setObjectName(QStringLiteral("lbPsu"));
  lbPsu->setSelectionMode(QAbstractItemView::ExtendedSelection);
  bnSel = new QPushButton(QStringLiteral("Delete"), this);
  bnSel->setObjectName(QStringLiteral("bnSel"));
  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setObjectName(QStringLiteral("Button1"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bnSel);
  buttons->addWidget(Button1);
  auto* v = new QVBoxLayout(this);
  v->addWidget(lbPsu, 1);
  v->addLayout(buttons);
  resize(360, 240);

  // FormCreate
  m_result.clear();
  QList<TPsuListEntry> sorted = Controllers;
  // The sort is stable, so captions equal but for case keep the main window's order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const TPsuListEntry& a, const TPsuListEntry& b) {
    return QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive) < 0;
  });
  for (const TPsuListEntry& e : sorted) {
    auto* item = new QListWidgetItem(e.Caption, lbPsu);
    // The pointer rides in the item as a void*; bnSelClick casts it back.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(e.Window)));
  }
  // NoUpdate makes the first row current without selecting it, so Delete stays disabled until the
  // operator picks.
  if (lbPsu->count() > 0) lbPsu->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  bnSel->setEnabled(false);
  lbPsu->setFocus();

  connect(lbPsu, &QListWidget::itemSelectionChanged, this, &TLnz2PsuListSel::lbPsuClick);
  connect(lbPsu, &QListWidget::itemDoubleClicked, this, &TLnz2PsuListSel::lbPsuDblClick);
  connect(bnSel, &QPushButton::clicked, this, &TLnz2PsuListSel::bnSelClick);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TLnz2PsuListSel::lbPsuClick() { bnSel->setEnabled(!lbPsu->selectedItems().isEmpty()); }

// Takes whatever is selected at that moment, the double-clicked row among it.
void TLnz2PsuListSel::lbPsuDblClick() { bnSelClick(); }

void TLnz2PsuListSel::bnSelClick() {
  // The rows are walked in order, so the result follows the sorted list, not the order of
  // clicking.
  for (int i = 0; i < lbPsu->count(); ++i)
    if (lbPsu->item(i)->isSelected())
      m_result.append(static_cast<QWidget*>(lbPsu->item(i)->data(Qt::UserRole).value<void*>()));
  accept();
}
