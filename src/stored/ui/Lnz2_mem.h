#pragma once
// The memory dialog of a controller window: the named sets of currents stored for this
// controller, with the buttons that load, overwrite, add, rename and remove them, and the
// filter. Every item action rewrites the memory file at once.

#include <QDialog>

#include "stored/Lnz2_memstore.h"
#include "stored/Lnz2_writereport.h"
#include "window/Lnz2_winhooks.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class TLnz2Mem : public QDialog, public TLnz2MemoryDialogLink {
  Q_OBJECT
 public:
  static constexpr int HelpContext = 150;
  enum TItemTag { tagLoad = 0, tagUpdate = 1, tagNew = 2, tagRemove = 3, tagRename = 4 };

  // Reads the memory file (the only read, unless another writer changed the file while the
  // dialog was not showing; see ExecModal).
  TLnz2Mem(TLnz2SettingsTarget& Owner, const QString& SectionName, const QString& FileName, int ValueCount,
           const TLnz2Regional& Regional = TLnz2Regional::FromEnvironment());

  // --- TLnz2MemoryDialogLink ---
  double* WorkingVector() override { return Values; }
  // Shows the dialog modally: MemoryLoadResult when an item was loaded into the working vector,
  // mrCancel otherwise. A file that another controller with the same name (or an editor) has
  // changed since this dialog last read or wrote it is read again first, so both windows work on
  // the same list and neither writes the other's items away.
  int ExecModal() override;

  void FormShow();
  void FillList();
  void cbMemClick();
  void bnGoClick(int Tag);
  void bnPurgeClick();
  // The item the selected row stands for, or -1.
  int SelectedItem() const;

  TLnz2MemStore Store;
  double Values[7] = {0, 0, 0, 0, 0, 0, 0};

  QLabel* lbCount;
  QListWidget* cbMem;
  QLabel* pnDate;
  QLabel* pn[7];
  QPushButton* bnGo;
  QGroupBox* GroupBox4;
  QPushButton* bnS1;
  QPushButton* bnS2;
  QPushButton* bnRename;
  QPushButton* bnDel;
  QPushButton* bnPurge;
  QPushButton* Button1;

 public Q_SLOTS:
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ConfirmBeam(MemoryItem& Item);
  void SaveAndReport();
  void SelectItem(int Item);
  void UpdateItemButtons();

  TLnz2SettingsTarget& owner_;
  TLnz2Regional regional_;
  std::vector<int> rows_;         // item index of each list row
  TLnz2WriteReport writeReport_;
};
