/*
 * Runs the scratchpad tool window over a TLnz2PadStore: each handler changes the store,
 * RefreshCounter sets the count label, button states and grid from it, and SaveAndReport writes
 * the file. The grid is only a view, redrawn from the store's rows and Selected and never read
 * back. FormResize lays out the widgets and asks the store for enough rows to fill the grid's
 * height.
 */
#include "stored/ui/Lnz2_pad.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

#include "support/Vqs_msgdlg.h"
#include "support/Vqs_sysutil.h"

namespace {

// Side buttons are not auto-default, so Enter presses none of them; a Tag of 0 or more is kept as
// a property for the delete handler.
QPushButton* Button(const QString& Caption, QWidget* Parent, int Top, int Tag = -1) {
  auto* b = new QPushButton(Caption, Parent);
  b->setAutoDefault(false);
  b->setGeometry(8, Top, 100, 30);
  if (Tag >= 0) b->setProperty("Tag", Tag);
  return b;
}

}  // namespace

TLnz2Pad::TLnz2Pad(TLnz2SettingsTarget& Owner, const QString& ControllerName, const QString& FileName,
                   const TLnz2Regional& Regional)
    : QWidget(Owner.TargetWidget(), Qt::Tool), Store(FileName), owner_(Owner), regional_(Regional) {
  setObjectName(QStringLiteral("Lnz2Pad"));
  QFont f = font();
  f.setPixelSize(14);
  setFont(f);

  lbCt = new QLabel(QStringLiteral("0 items"), this);
  lbCt->setObjectName(QStringLiteral("lbCt"));
  lbCt->setGeometry(8, 6, 100, 22);
  QPalette red = lbCt->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  lbCt->setPalette(red);
  bnAdd = Button(QStringLiteral("Record >>"), this, 32);
  bnRecall = Button(QStringLiteral("<< Recall"), this, 68);
  bnHide = Button(QStringLiteral("Hide pad"), this, 104);
  // Tags 0, 2 and 1 go to Store.Delete and DeleteQuestion, choosing each button's kind of
  // deletion.
  bnDel = Button(QStringLiteral("Delete entry"), this, 160, 0);
  bnClearOlder = Button(QStringLiteral("Clear older"), this, 193, 2);
  bnDelAll = Button(QStringLiteral("Clear all"), this, 226, 1);
  bnAdd->setObjectName(QStringLiteral("bnAdd"));
  bnRecall->setObjectName(QStringLiteral("bnRecall"));
  bnHide->setObjectName(QStringLiteral("bnHide"));
  bnDel->setObjectName(QStringLiteral("bnDel"));
  bnClearOlder->setObjectName(QStringLiteral("bnClearOlder"));
  bnDelAll->setObjectName(QStringLiteral("bnDelAll"));
  // RefreshCounter at the end of the constructor enables these from the loaded store.
  for (QPushButton* b : {bnRecall, bnDel, bnClearOlder, bnDelAll}) b->setEnabled(false);

  sg = new QTableWidget(this);
  sg->setObjectName(QStringLiteral("sg"));
  sg->setColumnCount(1);
  sg->horizontalHeader()->hide();
  sg->verticalHeader()->hide();
  sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The selected row is shown only by SelectedColour, painted in ShowRows from Store.Selected.
  sg->setSelectionMode(QAbstractItemView::NoSelection);
  sg->setFocusPolicy(Qt::NoFocus);
  sg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(11);
  sg->setFont(mono);
  sg->verticalHeader()->setDefaultSectionSize(QFontMetrics(mono).height() + 6);
  QPalette grid = sg->palette();
  grid.setColor(QPalette::Base, NormalColour);
  grid.setColor(QPalette::Text, Qt::blue);
  sg->setPalette(grid);
  sg->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: #808000; }"));

  connect(bnAdd, &QPushButton::clicked, this, &TLnz2Pad::bnAddClick);
  connect(bnRecall, &QPushButton::clicked, this, &TLnz2Pad::bnRecallClick);
  connect(bnHide, &QPushButton::clicked, this, &TLnz2Pad::bnHideClick);
  for (QPushButton* b : {bnDel, bnClearOlder, bnDelAll})
    connect(b, &QPushButton::clicked, this, [this, b] { bnDelClick(b->property("Tag").toInt()); });
  connect(sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgMouseUp(row); });
  connect(sg, &QTableWidget::cellDoubleClicked, this, [this] { sgDblClick(); });

  // FormCreate: the owner takes the controller's name; the pad loads its file.
  Owner.TargetWidget()->setWindowTitle(ControllerName);
  setWindowTitle(ControllerName + QStringLiteral(" scratchpad"));
  resize(378, 328);
  // FormResize compares the store's row count with the visible height, so it must follow Load.
  Store.Load();
  FormResize();
  RefreshCounter();
}

void TLnz2Pad::ShowRows() {
  const int rows = static_cast<int>(Store.Rows.size());
  // Cells are reused and text is set only when it differs, so each refresh does not rebuild the
  // grid.
  if (sg->rowCount() != rows) sg->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    QTableWidgetItem* item = sg->item(r, 0);
    if (!item) {
      item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      sg->setItem(r, 0, item);
    }
    if (item->text() != Store.Rows[r]) item->setText(Store.Rows[r]);
    item->setBackground(r == Store.Selected ? SelectedColour : NormalColour);
    item->setForeground(QColor(Qt::blue));
  }
}

void TLnz2Pad::RefreshCounter() {
  lbCt->setText(Store.CounterText());
  bnRecall->setEnabled(Store.CanRecall());
  bnDel->setEnabled(Store.CanRecall());
  bnDelAll->setEnabled(Store.CanDeleteAll());
  bnClearOlder->setEnabled(Store.CanClearOlder());
  ShowRows();
}

void TLnz2Pad::SaveAndReport() {
  const bool written = Store.Save();
  writeReport_.After(written, QStringLiteral("The scratchpad file ") + Store.FileName +
                                  QStringLiteral(" could not be written (") + Store.WriteError() +
                                  QStringLiteral("). The entries are kept only until the program ends."));
}

void TLnz2Pad::bnAddClick() {
  Store.Record(PadEntryLine(owner_.ReadbackCurrent(0), owner_.ReadbackCurrent(1), regional_.FormatTime(Now())));
  RefreshCounter();
  // RefreshCounter has already given the new selected row a cell to scroll to.
  sg->scrollToItem(sg->item(Store.Selected, 0));
  SaveAndReport();
}

void TLnz2Pad::bnRecallClick() {
  double v[7] = {0, 0, 0, 0, 0, 0, 0};
  // Nothing is applied when RecallValues finds no entry or the user does not answer Yes.
  if (!Store.RecallValues(v)) return;
  if (ShowMessageDlg(QStringLiteral("Are you sure?"), mtConfirmation, mbYes | mbNo, 0) == mrYes) owner_.ApplySettings(v, 2);
}

void TLnz2Pad::sgDblClick() {
  // bnRecall's state reflects CanRecall at the last refresh.
  if (bnRecall->isEnabled()) bnRecallClick();
}

void TLnz2Pad::bnDelClick(int Tag) {
  if (ShowMessageDlg(TLnz2PadStore::DeleteQuestion(Tag), mtConfirmation, mbYes | mbNo, 0) != mrYes) return;
  Store.Delete(Tag);
  // Runs again so the store gets enough rows for the visible height after the deletion.
  FormResize();
  RefreshCounter();
  SaveAndReport();
}

void TLnz2Pad::sgMouseUp(int Row) {
  // A negative row is ignored; any other row becomes the selection.
  if (Row < 0) return;
  Store.Selected = Row;
  RefreshCounter();
}

void TLnz2Pad::FormResize() {
  // The grid starts one button margin to the right of the buttons: 2 × 8 + 100 = 116 pixels.
  const int left = 2 * bnAdd->x() + bnAdd->width();
  sg->setGeometry(left, 0, width() - left, height());
  sg->setColumnWidth(0, sg->viewport()->width());
  const int rowHeight = sg->verticalHeader()->defaultSectionSize();
  const int visible = sg->viewport()->height();
  // When the rows fall short of the viewport, the store is asked for one row more than fits: 328
  // visible pixels with 25-pixel rows give 328 / 25 + 1 = 14.
  if (static_cast<int>(Store.Rows.size()) * rowHeight < visible) Store.EnsureRows(visible / rowHeight + 1);
  const int h = bnDel->height();
  // The delete buttons hang from the bottom, 3 pixels apart, never nearer than 5 pixels under Hide
  // pad: at height 328 with 30-pixel buttons, 328 − 120 − 12 = 196, so they sit at 196, 229 and
  // 262.
  bnDel->move(bnDel->x(), std::max(height() - 4 * h - 12, bnHide->y() + bnHide->height() + 5));
  bnClearOlder->move(bnDel->x(), bnDel->y() + h + 3);
  bnDelAll->move(bnDel->x(), bnClearOlder->y() + h + 3);
  ShowRows();
}

void TLnz2Pad::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

void TLnz2Pad::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelp(HelpContext, QStringLiteral("LENZO2.CHM"));
    return;
  }
  QWidget::keyPressEvent(e);
}
