// Choosing controller windows by their captions.
#include "setup/Lnz2_psulistsel.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Owns the widgets so that the pointers held in Entries stay valid for the whole test.
struct TWindows {
  // Stand-ins for controller windows: only their identity matters here.
  std::vector<std::unique_ptr<QWidget>> Owned;
  QList<TPsuListEntry> Entries;
  QWidget* Add(const QString& caption) {
    Owned.push_back(std::make_unique<QWidget>());
    Owned.back()->setWindowTitle(caption);
    // Each entry pairs a caption with its window; the dialog hands back window pointers, not
    // captions.
    Entries.append({caption, Owned.back().get()});
    return Owned.back().get();
  }
};

QStringList Captions(const QListWidget* lb) {
  QStringList s;
  for (int i = 0; i < lb->count(); ++i) s << lb->item(i)->text();
  return s;
}

// Sends press, release, double-click and release at the row's centre on the viewport, the order in
// which Qt delivers a real double-click.
void DoubleClick(QListWidget* lb, int row) {
  const QPoint p = lb->visualItemRect(lb->item(row)).center();
  QWidget* vp = lb->viewport();
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                         QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(p), vp->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  }
}

}  // namespace

TEST(PsuListSel, ListsCaptionsSortedAndHandsBackTheChosenInThatOrder) {
  TWindows w;
  QWidget* b = w.Add("Beamline B");
  QWidget* a = w.Add("Beamline A");
  w.Add("beamline 0");
  QList<QWidget*> result{b};  // whatever the caller had is emptied
  TLnz2PsuListSel dlg(nullptr, w.Entries, result);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Select power supply interface to delete");
  EXPECT_TRUE(result.isEmpty());
  // The order is not by character code, where capitals would come first: "beamline 0" leads.
  EXPECT_EQ(Captions(dlg.lbPsu), QStringList({"beamline 0", "Beamline A", "Beamline B"}));
  EXPECT_EQ(dlg.bnSel->text(), "Delete");
  // A current row alone does not enable Delete; a row must be selected.
  EXPECT_FALSE(dlg.bnSel->isEnabled());
  EXPECT_EQ(dlg.lbPsu->currentRow(), 0);
  EXPECT_TRUE(dlg.lbPsu->selectedItems().isEmpty());

  // Rows are selected in reverse order, but the result still follows list order, A before B.
  dlg.lbPsu->item(2)->setSelected(true);
  dlg.lbPsu->item(1)->setSelected(true);
  EXPECT_TRUE(dlg.bnSel->isEnabled());
  dlg.bnSel->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(result, QList<QWidget*>({a, b}));
  // The caller walks the result from its end: Beamline B is handled first.
  QStringList handled;
  for (auto it = result.crbegin(); it != result.crend(); ++it) handled << (*it)->windowTitle();
  EXPECT_EQ(handled, QStringList({"Beamline B", "Beamline A"}));
}

TEST(PsuListSel, DoubleClickTakesTheItemsSelectedThen) {
  TWindows w;
  w.Add("Line 1");
  QWidget* two = w.Add("Line 2");
  QList<QWidget*> result;
  TLnz2PsuListSel dlg(nullptr, w.Entries, result);
  dlg.show();
  DoubleClick(dlg.lbPsu, 1);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(result, QList<QWidget*>({two}));
}

TEST(PsuListSel, CancelAndTheCloseBoxReturnNothing) {
  // Both ways out reject the dialog and leave result empty, even with a row selected.
  for (bool closeBox : {false, true}) {
    TWindows w;
    w.Add("Line 1");
    w.Add("Line 2");
    QList<QWidget*> result;
    TLnz2PsuListSel dlg(nullptr, w.Entries, result);
    // The caller sets the title and the button text, so the same dialog also serves for editing.
    dlg.setWindowTitle("Select power supply interface to edit");
    dlg.bnSel->setText("Edit");
    dlg.show();
    dlg.lbPsu->item(0)->setSelected(true);
    if (closeBox) dlg.close();
    else dlg.Button1->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(result.isEmpty());
  }
}

TEST(PsuListSel, TwoWindowsWithOneCaptionAreToldApartByPosition) {
  TWindows w;
  QWidget* first = w.Add("Same");
  QWidget* second = w.Add("Same");
  QList<QWidget*> result;
  TLnz2PsuListSel dlg(nullptr, w.Entries, result);
  EXPECT_EQ(Captions(dlg.lbPsu), QStringList({"Same", "Same"}));
  dlg.lbPsu->item(1)->setSelected(true);
  dlg.bnSel->click();
  // Selection maps back by row, so the second of two equal captions gives the second window.
  EXPECT_EQ(result, QList<QWidget*>({second}));
  EXPECT_NE(result.front(), first);
}
