/*
 * Input widgets for the setup pages: a validator for Latin-1 text and a number field that keeps a
 * set value exact until edited and holds typed values to its limits. A row of tab buttons switches
 * a page stack, an editable serial-port box relists the ports each time it opens, and radio
 * buttons are grouped by their index.
 */
#include "setup/Lnz2_setupctl.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QLocale>
#include <QSerialPortInfo>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QValidator::State TLatin1Validator::validate(QString& input, int&) const {
  for (const QChar c : std::as_const(input))
    if (c.unicode() > 0xFF || c.unicode() == 0) return Invalid;
  return Acceptable;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Digits, one decimal point where decimals are shown, a minus sign where the limits allow it.
class TNumberValidator : public QValidator {
 public:
  TNumberValidator(bool decimals, bool negative, QObject* parent)
      : QValidator(parent), m_decimals(decimals), m_negative(negative) {}
  State validate(QString& input, int&) const override {
    bool point = false;
    for (qsizetype i = 0; i < input.size(); ++i) {
      const QChar c = input.at(i);
      // Only ASCII digits pass, because the C locale parses the text later.
      if (c.isDigit() && c.unicode() < 128) continue;
      // A minus is allowed only first, and only when the lower limit is negative.
      if (c == QLatin1Char('-') && i == 0 && m_negative) continue;
      if (c == QLatin1Char('.') && m_decimals && !point) { point = true; continue; }
      return Invalid;
    }
    // Partial shapes such as "", "-" or "." count as Acceptable; TypedValue reads such text as 0.
    return input.size() > 20 ? Invalid : Acceptable;
  }

 private:
  bool m_decimals, m_negative;
};
}  // namespace

TSetupNumEdit::TSetupNumEdit(int Decimals, bool FixedDecimals, double Min, double Max, QWidget* Parent)
    : QLineEdit(Parent), m_decimals(std::max(0, Decimals)), m_fixed(FixedDecimals), m_min(Min), m_max(Max) {
  setValidator(new TNumberValidator(m_decimals > 0, m_min < 0, this));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Show the value as it will be taken once the operator leaves the field.
  connect(this, &QLineEdit::editingFinished, this, [this] {
    // Leaving the field with changed text reformats it as taken: limits 0 to 100 with one decimal
    // turn a typed "250" into "100".
    if (text() != m_shown) SetValue(Value());
  });
}

QString TSetupNumEdit::Format(double v) const {
  // With three decimals and not fixed, 2.5 gives "2.500" and then "2.5"; fixed keeps "2.500". The
  // C locale always writes a point.
  QString s = QLocale::c().toString(v, 'f', m_decimals);
  if (!m_fixed && s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  // Not fixed, -0.0004 at three decimals becomes "-0.000", then "-0", shown as "0".
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

void TSetupNumEdit::SetValue(double Value) {
  // NaN and infinities are stored as 0.
  if (!std::isfinite(Value)) Value = 0;
  m_value = Value;
  m_shown = Format(Value);
  setText(m_shown);
}

// Value holds the reading inside the limits; TypedValue does not.
double TSetupNumEdit::Value() const { return std::clamp(TypedValue(), m_min, m_max); }

double TSetupNumEdit::TypedValue() const {
  // Untouched text gives the stored value unrounded: 2.345 shown as "2.35" with two decimals still
  // reads 2.345.
  if (text() == m_shown) return m_value;
  bool ok = false;
  const double v = QLocale::c().toDouble(text(), &ok);
  return ok && std::isfinite(v) ? v : 0;
}

// ---------------------------------------------------------------------------------------------

TSetupPageControl::TSetupPageControl(QWidget* Parent) : QWidget(Parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  m_tabs = new QHBoxLayout;
  m_tabs->setSpacing(2);
  m_tabs->addStretch(1);
  v->addLayout(m_tabs);
  m_stack = new QStackedWidget(this);
  v->addWidget(m_stack);
  m_group = new QButtonGroup(this);
  m_group->setExclusive(true);
  // A click on the active tab changes nothing and sends nothing; Changed comes only from a click,
  // never from SetActivePageIndex.
  connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == m_active) return;
    SetActivePageIndex(id);
    Q_EMIT Changed(id);
  });
}

int TSetupPageControl::AddPage(QWidget* Page, const QString& Caption) {
  // The index is the count before adding, so the button id, the stack index and the place in
  // m_pages all match; insertWidget puts the button before the stretch.
  const int index = PageCount();
  auto* b = new QToolButton(this);
  b->setText(Caption);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setObjectName(Page->objectName() + QStringLiteral("Tab"));
  m_tabs->insertWidget(index, b);
  m_group->addButton(b, index);
  m_stack->addWidget(Page);
  m_pages.push_back(Page);
  // The first page added becomes the active one.
  if (m_active < 0) SetActivePageIndex(index);
  return index;
}

QWidget* TSetupPageControl::Page(int Index) const {
  return Index >= 0 && Index < PageCount() ? m_pages[static_cast<size_t>(Index)] : nullptr;
}

QAbstractButton* TSetupPageControl::TabButton(int Index) const { return m_group->button(Index); }

void TSetupPageControl::SetTabVisible(int Index, bool Visible) {
  if (QAbstractButton* b = TabButton(Index)) b->setVisible(Visible);
}

bool TSetupPageControl::TabVisible(int Index) const {
  const QAbstractButton* b = TabButton(Index);
  // isHidden answers from the button's own flag, so a control not yet on screen still reports its
  // tabs.
  return b && !b->isHidden();
}

void TSetupPageControl::SetActivePageIndex(int Index) {
  if (Index < 0 || Index >= PageCount()) return;
  m_active = Index;
  m_stack->setCurrentIndex(Index);
  MarkActiveTab();
}

void TSetupPageControl::MarkActiveTab() {
  // Exclusivity is off while the checks are set, so no button is left checked when m_active names
  // none.
  m_group->setExclusive(false);
  for (QAbstractButton* b : m_group->buttons()) b->setChecked(m_group->id(b) == m_active);
  m_group->setExclusive(true);
}

// ---------------------------------------------------------------------------------------------

namespace {
// The drop-down shows "name  description"; the field itself takes only the name.
class TPortDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString d = index.data(Qt::UserRole).toString();
    // The description is added to the popup's text only; the field takes the item text, the port
    // name.
    if (!d.isEmpty()) option->text += QStringLiteral("  -  ") + d;
  }
};
}  // namespace

TSetupPortBox::TSetupPortBox(int MaxLength, QWidget* Parent) : QComboBox(Parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);  // a typed name is taken exactly as typed
  lineEdit()->setMaxLength(MaxLength);
  lineEdit()->setValidator(new TLatin1Validator(this));
  setItemDelegate(new TPortDelegate(this));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(10);
  RefreshPorts();
}

void TSetupPortBox::RefreshPorts() {
  // The typed text is saved before clear() and put back after, so a name not among the listed
  // ports survives the relisting.
  const QString typed = currentText();
  clear();
  for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
    QString d = p.description();
    // The manufacturer is added unless the description already names it.
    if (!p.manufacturer().isEmpty() && !d.contains(p.manufacturer())) d += QStringLiteral(" (") + p.manufacturer() + QLatin1Char(')');
    addItem(p.portName(), d);
    setItemData(count() - 1, p.systemLocation() + (d.isEmpty() ? QString() : QStringLiteral("\n") + d), Qt::ToolTipRole);
  }
  setEditText(typed);
}

void TSetupPortBox::showPopup() {
  // Relisting on each opening shows ports plugged in since the last one.
  RefreshPorts();
  QComboBox::showPopup();
}

// ---------------------------------------------------------------------------------------------

TSetupRadioGroup::TSetupRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent)
    : QGroupBox(Caption, Parent), m_group(new QButtonGroup(this)) {
  auto* grid = new QGridLayout(this);
  // Fewer than one column becomes one. Items fill rows left to right: five items in two columns
  // sit in rows 0, 0, 1, 1, 2.
  Columns = std::max(1, Columns);
  for (int i = 0; i < Items.size(); ++i) {
    auto* b = new QRadioButton(Items.at(i), this);
    m_group->addButton(b, i);
    grid->addWidget(b, i / Columns, i % Columns);
  }
}

// -1 when no button is checked.
int TSetupRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TSetupRadioGroup::SetItemIndex(int Index) {
  if (QAbstractButton* b = m_group->button(Index)) {
    b->setChecked(true);
    return;
  }
  // An index without a button unchecks all; an exclusive group would not let its checked button go
  // unchecked.
  m_group->setExclusive(false);
  for (QAbstractButton* b : m_group->buttons()) b->setChecked(false);
  m_group->setExclusive(true);
}

// Null for an index with no button.
QRadioButton* TSetupRadioGroup::Item(int Index) const { return qobject_cast<QRadioButton*>(m_group->button(Index)); }
