#pragma once
// Picks one or more controller windows by their captions (for removing or editing controllers).

#include <QDialog>
#include <QList>
#include <QString>

class QListWidget;
class QPushButton;

struct TPsuListEntry {
  QString Caption;   // the controller window's caption
  QWidget* Window;   // handed back when chosen
};

class TLnz2PsuListSel : public QDialog {
  Q_OBJECT
 public:
  // Controllers: the main window's controller windows in their order. Result is emptied now and,
  // when the dialog ends with OK, holds the chosen windows in the list's (sorted) order.
  TLnz2PsuListSel(QWidget* Owner, const QList<TPsuListEntry>& Controllers, QList<QWidget*>& Result);

  QListWidget* lbPsu;
  QPushButton* bnSel;
  QPushButton* Button1;

  void lbPsuClick();
  void lbPsuDblClick();
  void bnSelClick();

 private:
  QList<QWidget*>& m_result;
};
