/*
 * Builds a spinner as a coloured panel holding a caption, a stale tag, a readback display between
 * two arrow lamps, a sign panel, a point panel and seven digit frames, of which only Digits show.
 * The set value lives only in the integer count_: SetValue rounds into it, Step changes it when
 * the owner agrees and reports the mapped physical value, and ShowCount spreads it over the digit
 * faces and the sign. Layout runs after each change of digits, decimals or sign mode.
 */
#include "window/Lnz2_spinner.h"

#include <QLabel>
#include <QPainter>

#include <cmath>
#include <limits>

#include "window/Lnz2_digit.h"
#include "window/Lnz2_led.h"
#include "window/Lnz2_numdisp.h"
#include "window/Lnz2_spin2.h"

namespace {
constexpr int kCaptionTop = 6;
constexpr int kReadbackTop = 32;
constexpr int kReadbackHeight = 42;
constexpr int kArrowSize = 26;
constexpr int kDigitsTop = 82;
constexpr int kSignWidth = 26;
constexpr int kDotWidth = 16;
constexpr int kOverlap = 5;  // neighbouring digit frames share their margins
const QColor kMoneyGreen(192, 220, 192);
const QColor kReadbackRed(255, 0, 0);
const QColor kArrowColor(255, 230, 0);

double Pow10(int n) { return std::pow(10.0, n); }
}  // namespace

// The fill starts as the panel's palette window colour, so an unset panel looks like an ordinary
// frame.
TLnz2FilledPanel::TLnz2FilledPanel(QWidget* Parent) : QFrame(Parent), colour_(palette().color(QPalette::Window)) {}

void TLnz2FilledPanel::SetColour(const QColor& c) {
  if (c == colour_) return;
  colour_ = c;
  update();
}

// The painter's scope closes before the frame paints, so the frame's raised border is drawn over
// the fill.
void TLnz2FilledPanel::paintEvent(QPaintEvent* Event) {
  {
    QPainter p(this);
    p.fillRect(rect(), colour_);
  }
  QFrame::paintEvent(Event);
}

TLnz2Spinner::TLnz2Spinner(QWidget* Parent, TLnz2SpinnerOwner* Owner) : QFrame(Parent), owner_(Owner) {
  pn = new TLnz2FilledPanel(this);
  pn->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pn->setLineWidth(2);
  SetPanelColor(kMoneyGreen);

  lbCaption = new QLabel(pn);
  QFont cf = InstrumentFont(17);
  lbCaption->setFont(cf);
  QPalette captionPalette = lbCaption->palette();
  captionPalette.setColor(QPalette::WindowText, Qt::black);  // on the panel's light colour, whatever the theme
  lbCaption->setPalette(captionPalette);
  lbCaption->move(10, kCaptionTop);

  lbStale = new QLabel(QStringLiteral("stale"), pn);
  lbStale->setObjectName(QStringLiteral("lbStale"));
  lbStale->setFont(InstrumentFont(13));
  lbStale->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: #b00000; padding: 0px 4px; }"));
  lbStale->adjustSize();
  lbStale->hide();

  ldDn = new TLnz2Led(pn, TLnz2Led::lsLeftArrow);
  ldUp = new TLnz2Led(pn, TLnz2Led::lsRightArrow);
  for (TLnz2Led* l : {ldDn, ldUp}) {
    l->resize(kArrowSize, kArrowSize);
    l->SetOnColor(kArrowColor);
    l->SetOn(true);
    l->hide();
  }
  vReadback = new TLnz2NumDisplay(pn);
  vReadback->SetFormat(QStringLiteral("#0.000"));
  vReadback->SetFigureColor(kReadbackRed);
  vReadback->SetFaceColor(Qt::black);
  vReadback->SetFigurePixels(31);
  vReadback->resize(156, kReadbackHeight);
  // Initial group: arrow, readback, arrow side by side; Layout centres it over the digits.
  ldDn->move(10, kReadbackTop + (kReadbackHeight - kArrowSize) / 2);
  vReadback->move(ldDn->x() + kArrowSize + 6, kReadbackTop);
  ldUp->move(vReadback->x() + vReadback->width() + 6, ldDn->y());

  pnSgn = new TLnz2GlyphPanel(QStringLiteral("+"), pn);
  pnSgn->resize(kSignWidth, TLnz2Spin2::FaceHeight);
  pnSgn->hide();
  pnDot = new TLnz2GlyphPanel(QStringLiteral("."), pn);
  pnDot->resize(kDotWidth, TLnz2Spin2::FaceHeight);
  for (int j = 0; j < MaxDigits; ++j) {
    sp2[j] = new TLnz2Spin2(this, pn);
  }

  // digitColor_ and digitTextColor_ start as invalid colours, so these first calls differ from
  // them and reach every face; Layout then places everything and SetValue(0) shows zeros.
  SetDigitColor(Qt::black);
  SetDigitTextColor(Qt::white);
  Layout();
  SetValue(0);
}

double TLnz2Spinner::Value() const { return count_ / Pow10(decimals_); }

void TLnz2Spinner::SetValue(double x) {
  // Rounds the magnitude half up and puts the sign back afterwards: x = -1.2345 with 3 decimals
  // gives 1234.5 + 0.5, floored to 1235, so the count is -1235.
  double c = std::floor(std::fabs(x * Pow10(decimals_)) + 0.5);
  // Beyond what the count can hold (or not a number) there is nothing sensible to show:
  // keep the count at the largest figure instead of overflowing.
  const double top = std::numeric_limits<int>::max();
  if (!(c <= top)) c = top;
  count_ = static_cast<int>(c);
  if (x < 0) count_ = -count_;
  ShowCount();
}

void TLnz2Spinner::Step(double Delta) {
  const double next = count_ + Delta;
  // Without a sign panel the count cannot go below lowerCount_; with one it may fall as far as
  // -upperCount_.
  const double lowest = signMode_ > 0 ? -upperCount_ : lowerCount_;
  // Maps counts linearly: lowerCount_ gives Min, and each count adds Max/(upperCount_ -
  // lowerCount_); with Min 0, Max 99.999 and 5 digits, count 12345 gives 12.345.
  const double physical = min_ + (next - lowerCount_) * max_ / (upperCount_ - lowerCount_);
  if (lowest <= next && next <= upperCount_ && (!owner_ || owner_->SpinnerAccepts(Index, physical))) {
    count_ = static_cast<int>(next);
    ShowCount();
    if (owner_) owner_->SpinnerStepped(Index, physical);
    return;
  }
  // A refused step still redraws, leaving the digits at the unchanged count.
  ShowCount();
}

void TLnz2Spinner::ShowCount() {
  long long v = count_;
  // Sign mode 0 never shows a sign, mode 1 shows only a minus, and mode 2 also shows a plus.
  if (v < 0) {
    pnSgn->SetText(signMode_ >= 1 ? QStringLiteral("-") : QStringLiteral(" "));
    v = -v;
  } else {
    pnSgn->SetText(signMode_ == 2 ? QStringLiteral("+") : QStringLiteral(" "));
  }
  // place starts at the weight of the leftmost shown digit; with 5 digits, count -1234 and sign
  // mode 1, the sign shows "-" and the faces show 0 1 2 3 4.
  long long place = 1;
  for (int j = 1; j < digits_; ++j) place *= 10;
  for (int j = 0; j < digits_; ++j) {
    const long long digit = v / place;
    sp2[j]->vi->SetValue(static_cast<int>(digit));
    v -= digit * place;
    if (v < 0) v = 0;
    place /= 10;
  }
}

double TLnz2Spinner::Readback() const { return vReadback->Value(); }
void TLnz2Spinner::SetReadback(double x) { vReadback->SetValue(x); }
QColor TLnz2Spinner::ReadbackColor() const { return vReadback->FigureColor(); }
void TLnz2Spinner::SetReadbackColor(const QColor& c) { vReadback->SetFigureColor(c); }
QString TLnz2Spinner::Caption() const { return lbCaption->text(); }

void TLnz2Spinner::SetCaption(const QString& Text) {
  lbCaption->setText(Text);
  lbCaption->adjustSize();
}

void TLnz2Spinner::SetSignMode(int m) {
  if (m == signMode_) return;
  signMode_ = m;
  pnSgn->setVisible(m > 0);
  Layout();
  ShowCount();
}

void TLnz2Spinner::SetDecimals(int d) {
  if (d == decimals_) return;
  // Decimals are kept within 0..digits_, so the point never lands before the first digit.
  decimals_ = d < 0 ? 0 : d > digits_ ? digits_ : d;
  Layout();
  vReadback->SetFormat(QStringLiteral("#0.") + QString(d > 0 ? d : 0, QChar('0')));
}

void TLnz2Spinner::SetDigits(int n) {
  n = n < 1 ? 1 : n > MaxDigits ? MaxDigits : n;
  if (n == digits_) return;
  digits_ = n;
  // Fewer digits pull the decimals down with them, keeping the point inside the shown figures.
  if (decimals_ > digits_) decimals_ = digits_;
  Layout();
  ShowCount();
}

void TLnz2Spinner::SetDigitColor(const QColor& c) {
  if (c == digitColor_) return;
  digitColor_ = c;
  pnSgn->SetFaceColor(c);
  pnDot->SetFaceColor(c);
  for (TLnz2Spin2* s : sp2) s->vi->SetFaceColor(c);
}

void TLnz2Spinner::SetDigitTextColor(const QColor& c) {
  if (c == digitTextColor_) return;
  digitTextColor_ = c;
  pnSgn->SetFigureColor(c);
  pnDot->SetFigureColor(c);
  for (TLnz2Spin2* s : sp2) s->vi->SetFigureColor(c);
}

QColor TLnz2Spinner::PanelColor() const { return pn->Colour(); }

void TLnz2Spinner::SetPanelColor(const QColor& c) { pn->SetColour(c); }

void TLnz2Spinner::SetLocked(bool b) {
  if (b == locked_) return;
  for (TLnz2Spin2* s : sp2) s->SetLocked(b);
  locked_ = b;
}

bool TLnz2Spinner::Stale() const { return !lbStale->isHidden(); }

void TLnz2Spinner::SetStale(bool b) {
  if (b == Stale()) return;
  lbStale->setVisible(b);
  if (b) lbStale->raise();
}

void TLnz2Spinner::Layout() {
  // The count range follows the digits: 5 digits give 0..99999. Each frame steps by its place's
  // weight, 10000 for the first down to 1 for the fifth, and the unused frames hide.
  upperCount_ = Pow10(digits_) - 1;
  lowerCount_ = 0;
  for (int j = 0; j < MaxDigits; ++j) {
    sp2[j]->SetStepSize(Pow10(digits_ - 1 - j));
    sp2[j]->setVisible(j < digits_);
  }

  const int faceTop = kDigitsTop + TLnz2Spin2::FaceTop;
  int x = 10;
  if (signMode_ > 0) {
    pnSgn->move(10, faceTop);
    pnSgn->show();
    x = 10 + pnSgn->width();
  } else {
    pnSgn->hide();
  }
  // The point shows wherever there are decimals to separate, also in front of the first digit.
  pnDot->setVisible(decimals_ > 0);
  for (int j = 0; j < digits_; ++j) {
    // The point goes in front of the first decimal digit: 5 digits with 3 decimals puts it before
    // index 2, which shows 12.345.
    if (j == digits_ - decimals_) {
      pnDot->move(x, faceTop);
      pnDot->raise();
      x += pnDot->width();
    }
    sp2[j]->move(x, kDigitsTop);
    sp2[j]->raise();
    x += sp2[j]->width() - kOverlap;
  }

  lbCaption->move(10, kCaptionTop);
  TLnz2Spin2* last = sp2[digits_ - 1];
  const int lastRight = last->x() + last->width();
  // c is the centre of the shown digits and g the centre of the arrow, readback and arrow group;
  // shifting by c - g centres the group, but never further left than the 10-pixel margin.
  const int c = (sp2[0]->x() + lastRight - kOverlap) / 2;
  const int g = (ldUp->x() + ldUp->width() + ldDn->x()) / 2;
  int shift = c - g;
  if (ldDn->x() + shift < 10) shift = 10 - ldDn->x();
  for (QWidget* w : {static_cast<QWidget*>(ldDn), static_cast<QWidget*>(vReadback), static_cast<QWidget*>(ldUp)}) {
    w->move(w->x() + shift, w->y());
  }

  // The width is the wider of the digit row and the readback group, plus the margin; the stale tag
  // sits right-aligned inside it.
  const int width = std::max(lastRight - kOverlap, ldUp->x() + ldUp->width()) + 10;
  lbStale->move(width - 10 - lbStale->width(), kCaptionTop + 2);
  const int height = kDigitsTop + TLnz2Spin2::FrameHeight + 8;
  pn->setGeometry(0, 0, width, height);
  resize(width, height);
  setMinimumSize(width, height);
}
