#pragma once
// Small controls of the setup dialog: a numeric edit with a display format and limits, a page
// control with flat tab buttons whose tabs can be hidden while their page stays selectable, and
// a serial port field that offers the ports present but takes any typed name.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QHBoxLayout;
class QStackedWidget;

// Accepts only characters that have an 8-bit (Latin-1) form, so nothing typed changes on its way
// into the definition's 8-bit texts.
class TLatin1Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

class TSetupNumEdit : public QLineEdit {
  Q_OBJECT
 public:
  // Decimals shown: fixed ("#0.000" = 3, true) or at most ("#0.#" = 1, false); "#0" = 0.
  TSetupNumEdit(int Decimals, bool FixedDecimals, double Min, double Max, QWidget* Parent = nullptr);
  void SetValue(double Value);
  // The number shown, held within the limits (an empty or unreadable text counts as 0). Until
  // the operator changes the text, the value given to SetValue keeps all its digits.
  double Value() const;
  // The same number before it is held within the limits.
  double TypedValue() const;
  double Minimum() const { return m_min; }
  double Maximum() const { return m_max; }

 private:
  QString Format(double Value) const;
  int m_decimals;
  bool m_fixed;
  double m_min, m_max;
  double m_value = 0;
  QString m_shown;
};

class TSetupPageControl : public QWidget {
  Q_OBJECT
 public:
  explicit TSetupPageControl(QWidget* Parent = nullptr);
  int AddPage(QWidget* Page, const QString& Caption);
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  QWidget* Page(int Index) const;
  QAbstractButton* TabButton(int Index) const;
  // A hidden tab's page can still be the active page (it is shown, with no tab marked).
  void SetTabVisible(int Index, bool Visible);
  bool TabVisible(int Index) const;
  int ActivePageIndex() const { return m_active; }
  // Out-of-range indices are ignored.
  void SetActivePageIndex(int Index);

 Q_SIGNALS:
  // The operator picked another page with its tab.
  void Changed(int Index);

 private:
  void MarkActiveTab();
  QHBoxLayout* m_tabs;
  QButtonGroup* m_group;
  QStackedWidget* m_stack;
  std::vector<QWidget*> m_pages;
  int m_active = -1;
};

// An editable port field: the drop-down lists the serial ports present with their description;
// the field's text is whatever the operator typed or picked (a port's name).
class TSetupPortBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TSetupPortBox(int MaxLength, QWidget* Parent = nullptr);
  QString Text() const { return currentText(); }
  void SetText(const QString& Text) { setEditText(Text); }
  // Fills the list with the ports present now (also each time the list drops down).
  void RefreshPorts();
  void showPopup() override;
};

// A captioned group of radio buttons with an item index (-1 when none is chosen).
class TSetupRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TSetupRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent = nullptr);
  int ItemIndex() const;
  void SetItemIndex(int Index);
  QRadioButton* Item(int Index) const;

 private:
  QButtonGroup* m_group;
};
