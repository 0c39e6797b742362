// The current spinner as the operator uses it: clicking the real "+" and "-" buttons of the digits.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <optional>
#include <vector>

#include "window/Lnz2_digit.h"
#include "window/Lnz2_led.h"
#include "window/Lnz2_numdisp.h"
#include "window/Lnz2_spin2.h"
#include "window/Lnz2_spinner.h"

namespace {

struct RecordingOwner : TLnz2SpinnerOwner {
  std::vector<std::pair<int, double>> Steps;
  void SpinnerStepped(int Index, double Value) override { Steps.emplace_back(Index, Value); }
};

// Counts paint events of the widgets it watches.
struct PaintCounter : QObject {
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

class SpinnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sp = std::make_unique<TLnz2Spinner>(nullptr, &owner);
    sp->Index = 3;
    sp->SetCaption("PSU1");
  }
  // The figures as the operator reads them: sign, digits, point.
  QString Shown() const {
    QString s = sp->pnSgn->isVisibleTo(sp.get()) ? sp->pnSgn->Text().trimmed() : QString();
    for (int j = 0; j < sp->Digits(); ++j) {
      if (j == sp->Digits() - sp->Decimals() && sp->pnDot->isVisibleTo(sp.get())) s += '.';
      s += QString::number(sp->sp2[j]->vi->Value());
    }
    return s;
  }
  void Click(int digit, int direction, bool shift = false) {
    TLnz2Spin2* d = sp->sp2[digit];
    QTest::mouseClick(direction > 0 ? d->bnUp : d->bnDn, Qt::LeftButton,
                      shift ? Qt::ShiftModifier : Qt::NoModifier);
  }
  RecordingOwner owner;
  std::unique_ptr<TLnz2Spinner> sp;
};

struct StepCase {
  const char* situation;
  double start;            // set by SetValue
  int signMode;
  double min, max;
  int digit, direction;    // clicked button
  bool shift;
  const char* shown;       // figures afterwards
  std::optional<double> reported;  // physical value told to the owner, none when refused
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.situation; }

class SpinnerSteps : public SpinnerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SpinnerSteps, ClickStepsOrRefusesWhole) {
  const StepCase& c = GetParam();
  sp->SetSignMode(c.signMode);
  sp->SetMin(c.min);
  sp->SetMax(c.max);
  sp->SetValue(c.start);
  sp->show();
  Click(c.digit, c.direction, c.shift);
  EXPECT_EQ(Shown(), c.shown) << c.situation;
  if (c.reported) {
    ASSERT_EQ(owner.Steps.size(), 1u) << c.situation;
    EXPECT_EQ(owner.Steps[0].first, 3);
    EXPECT_NEAR(owner.Steps[0].second, *c.reported, 1e-9) << c.situation;
  } else {
    EXPECT_TRUE(owner.Steps.empty()) << c.situation;
  }
}

INSTANTIATE_TEST_SUITE_P(
    OperatorClicks, SpinnerSteps,
    ::testing::Values(
        StepCase{"plus on the rightmost digit", 12.345, 0, 0, 99.999, 4, +1, false, "12.346", 12.346},
        StepCase{"leftmost plus at 95.000 would pass 99.999", 95.0, 0, 0, 99.999, 0, +1, false, "95.000", std::nullopt},
        StepCase{"shift-plus on the second digit adds five units", 0, 0, 0, 99.999, 1, +1, true, "05.000", 5.0},
        StepCase{"shift-minus on the rightmost digit removes five counts", 1.0, 0, 0, 99.999, 4, -1, true, "00.995", 0.995},
        StepCase{"shift-minus below zero is refused, not cut to zero", 0.003, 0, 0, 99.999, 4, -1, true, "00.003", std::nullopt},
        StepCase{"unsigned spinner at zero refuses minus", 0, 0, 0, 99.999, 4, -1, false, "00.000", std::nullopt},
        StepCase{"signed spinner goes below zero and shows minus", 0, 2, 0, 99.999, 4, -1, false, "-00.001", -0.001},
        StepCase{"signed spinner stops at minus the top count", -99.999, 1, 0, 99.999, 4, -1, false, "-99.999", std::nullopt},
        StepCase{"count above range set from outside refuses a small step down", 120.0, 0, 0, 99.999, 4, -1, false, "120.000", std::nullopt},
        StepCase{"count above range refuses one leftmost step down too", 120.0, 0, 0, 99.999, 0, -1, false, "120.000", std::nullopt},
        StepCase{"count above range comes back with one shift step", 120.0, 0, 0, 99.999, 0, -1, true, "70.000", 70.0},
        StepCase{"min 0 max 100: the top count reports 100", 99.998, 0, 0, 100, 4, +1, false, "99.999", 100.0},
        StepCase{"default min maps count 0 to minus 99.999", 0, 0, -99.999, 99.999, 4, +1, false, "00.001", -99.998}));

TEST_F(SpinnerTest, FiveDigitsThreeDecimalsShowLeadingZeros) {
  EXPECT_EQ(Shown(), "00.000");
  sp->SetValue(2.5);
  EXPECT_EQ(sp->Count(), 2500);
  EXPECT_EQ(Shown(), "02.500");
  EXPECT_DOUBLE_EQ(sp->Value(), 2.5);
  sp->SetValue(123.456);  // only possible from outside; the leading figure carries the rest
  EXPECT_EQ(sp->sp2[0]->vi->Value(), 12);
  EXPECT_EQ(Shown(), "123.456");
  EXPECT_TRUE(owner.Steps.empty()) << "SetValue reports nothing";
}

TEST_F(SpinnerTest, TinyNegativeValueShowsAsNonNegativeZero) {
  sp->SetSignMode(2);
  sp->SetValue(-0.0004);
  EXPECT_EQ(sp->Count(), 0);
  EXPECT_EQ(sp->pnSgn->Text(), "+");
  sp->SetSignMode(1);
  sp->SetValue(-1.5);
  EXPECT_EQ(sp->pnSgn->Text(), "-");
  sp->SetValue(1.5);
  EXPECT_EQ(sp->pnSgn->Text().trimmed(), "");
}

TEST_F(SpinnerTest, HugeValueDoesNotOverflowTheCount) {
  sp->SetValue(1e300);
  EXPECT_GT(sp->Count(), 0);
  sp->SetValue(-1e300);
  EXPECT_LT(sp->Count(), 0);
}

TEST_F(SpinnerTest, LockedSpinnerIgnoresClicksAndDisablesButtons) {
  sp->SetMin(0);
  sp->SetValue(10);
  sp->show();
  sp->SetLocked(true);
  for (int j = 0; j < sp->Digits(); ++j) {
    EXPECT_FALSE(sp->sp2[j]->bnUp->isEnabled());
    EXPECT_FALSE(sp->sp2[j]->bnDn->isEnabled());
  }
  Click(2, +1);
  Click(4, -1, true);
  EXPECT_EQ(Shown(), "10.000");
  EXPECT_TRUE(owner.Steps.empty());
  // A click that reaches a locked frame some other way is still ignored.
  sp->sp2[4]->bnUp->click();
  EXPECT_EQ(Shown(), "10.000");

  sp->SetLocked(false);
  Click(1, +1);
  EXPECT_EQ(Shown(), "11.000");
  EXPECT_EQ(owner.Steps.size(), 1u);
}

TEST_F(SpinnerTest, LayoutOverlapsFramesAndCentresTheReadback) {
  const int w = sp->sp2[0]->width();
  EXPECT_EQ(sp->sp2[0]->x(), 10);
  EXPECT_EQ(sp->sp2[1]->x(), 10 + w - 5);
  // The point sits between the integer and the decimal digits.
  EXPECT_EQ(sp->pnDot->x(), sp->sp2[1]->x() + w - 5);
  EXPECT_EQ(sp->sp2[2]->x(), sp->pnDot->x() + sp->pnDot->width());
  EXPECT_TRUE(sp->sp2[4]->isVisibleTo(sp.get()));
  EXPECT_FALSE(sp->sp2[5]->isVisibleTo(sp.get()));

  const int lastRight = sp->sp2[4]->x() + w;
  const int digitsCentre = (sp->sp2[0]->x() + lastRight - 5) / 2;
  const int groupCentre = (sp->ldDn->x() + sp->ldUp->x() + sp->ldUp->width()) / 2;
  EXPECT_LE(std::abs(digitsCentre - groupCentre), 1);
  EXPECT_EQ(sp->ldDn->y(), sp->ldUp->y());
  EXPECT_GT(sp->vReadback->x(), sp->ldDn->x());
  EXPECT_LT(sp->vReadback->x() + sp->vReadback->width(), sp->ldUp->x() + 1);
  EXPECT_EQ(sp->pn->width(), std::max(lastRight - 5, sp->ldUp->x() + sp->ldUp->width()) + 10);
  EXPECT_EQ(sp->width(), sp->pn->width());

  // A sign panel pushes the digits right by its width.
  sp->SetSignMode(2);
  EXPECT_TRUE(sp->pnSgn->isVisibleTo(sp.get()));
  EXPECT_EQ(sp->pnSgn->x(), 10);
  EXPECT_EQ(sp->sp2[0]->x(), 10 + sp->pnSgn->width());
}

TEST_F(SpinnerTest, NarrowDigitGroupNeverPushesTheReadbackOffThePanel) {
  sp->SetDigits(1);
  sp->SetDecimals(0);
  EXPECT_GE(sp->ldDn->x(), 10);
  EXPECT_EQ(sp->pn->width(), sp->ldUp->x() + sp->ldUp->width() + 10);
  EXPECT_FALSE(sp->pnDot->isVisibleTo(sp.get()));
}

TEST_F(SpinnerTest, DecimalsMoveThePointAndTheReadbackFormat) {
  sp->SetValue(1.5);
  sp->SetReadback(1.23456);
  EXPECT_EQ(sp->vReadback->Text(), "1.235");
  sp->SetDecimals(2);
  EXPECT_EQ(sp->vReadback->Format(), "#0.00");
  EXPECT_EQ(sp->vReadback->Text(), "1.23");
  EXPECT_EQ(Shown(), "015.00");  // the count stays, the point moves
  sp->SetDecimals(9);             // more decimals than digits: all digits are decimals
  EXPECT_EQ(sp->Decimals(), 5);
  EXPECT_TRUE(sp->pnDot->isVisibleTo(sp.get()));
  EXPECT_EQ(sp->pnDot->x(), 10);
  EXPECT_EQ(Shown(), ".01500");
  EXPECT_EQ(sp->vReadback->Format(), "#0.000000000");
  // Every frame now steps by its own decade.
  EXPECT_DOUBLE_EQ(sp->sp2[0]->StepSize(), 10000);
  EXPECT_DOUBLE_EQ(sp->sp2[4]->StepSize(), 1);
}

TEST_F(SpinnerTest, UnchangedValuesCausesNoRepaint) {
  sp->SetValue(12.345);
  sp->SetReadback(12.3);
  sp->SetReadbackColor(QColor(0, 255, 0));
  sp->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sp.get()));
  QApplication::processEvents();

  PaintCounter counter;
  for (TLnz2Spin2* d : sp->sp2) d->vi->installEventFilter(&counter);
  sp->vReadback->installEventFilter(&counter);
  sp->pnSgn->installEventFilter(&counter);
  sp->ldDn->installEventFilter(&counter);

  // What a refresh does every 100 ms with nothing new.
  for (int k = 0; k < 5; ++k) {
    sp->SetValue(12.345);
    sp->SetReadback(12.3);
    sp->SetReadbackColor(QColor(0, 255, 0));
    sp->SetLocked(false);
    sp->ldDn->setVisible(false);
    sp->setEnabled(true);
    QApplication::processEvents();
  }
  EXPECT_EQ(counter.Paints, 0);

  // A new last digit repaints that digit, not the others.
  sp->SetValue(12.346);
  QApplication::processEvents();
  EXPECT_GE(counter.Paints, 1);
  const int afterOne = counter.Paints;
  sp->SetReadback(12.3001);  // same shown figures
  QApplication::processEvents();
  EXPECT_EQ(counter.Paints, afterOne);
}

TEST(NumberFormat, DisplayFormatsOfThePanels) {
  EXPECT_EQ(FormatDisplay("#0.000", 12.3456), "12.346");
  EXPECT_EQ(FormatDisplay("#0.000", 0.0005), "0.001");  // half away from zero
  EXPECT_EQ(FormatDisplay("#0.000", -0.0001), "0.000");  // no negative zero
  EXPECT_EQ(FormatDisplay("#0.000", -2.5), "-2.500");
  EXPECT_EQ(FormatDisplay("#0.0000#", 3.0), "3.0000");
  EXPECT_EQ(FormatDisplay("#0.0000#", 3.123456), "3.12346");
  EXPECT_EQ(FormatDisplay("#0.#", 2.0), "2");
  EXPECT_EQ(FormatDisplay("#0.#", 1.25), "1.3");
  EXPECT_EQ(FormatDisplay("#0.", 7.4), "7");
  EXPECT_EQ(FormatDisplay("#0.00 A", 1.0), "1.00 A");
}

TEST(Lamp, RepaintsOnlyOnChange) {
  TLnz2Led led(nullptr, TLnz2Led::lsRightArrow);
  led.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&led));
  QApplication::processEvents();
  PaintCounter counter;
  led.installEventFilter(&counter);
  led.SetOn(false);
  led.SetOnColor(QColor(0, 255, 0));  // not lit: the new on-colour shows nothing yet
  QApplication::processEvents();
  EXPECT_EQ(counter.Paints, 0);
  led.SetOn(true);
  QApplication::processEvents();
  EXPECT_EQ(counter.Paints, 1);
  EXPECT_TRUE(led.IsOn());
}

}  // namespace

// Twenty windows of spinners stay one picture per button state in the style's cache: a panel
// colour handed down through palettes gave every digit button a palette of its own, and the
// cache grew with every button the operator pressed.
TEST_F(SpinnerTest, PanelColourIsPaintedAndEverySpinnersButtonsShareOnePalette) {
  TLnz2Spinner other(nullptr, &owner);
  const QColor skyBlue(166, 202, 240);
  other.SetPanelColor(skyBlue);
  EXPECT_EQ(other.PanelColor(), skyBlue);
  const qint64 key = sp->sp2[0]->bnUp->palette().cacheKey();
  for (TLnz2Spinner* s : {sp.get(), &other})
    for (TLnz2Spin2* d : s->sp2) {
      EXPECT_EQ(d->bnUp->palette().cacheKey(), key);
      EXPECT_EQ(d->bnDn->palette().cacheKey(), key);
    }

  other.Layout();
  const QImage shot = other.pn->grab().toImage();
  // Just inside the raised border, left of the caption row: only the panel's own colour there.
  EXPECT_EQ(QColor(shot.pixel(4, shot.height() / 2)), skyBlue);
}
