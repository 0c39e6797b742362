#pragma once
// The current spinner: sets one quantity (a supply current, the lens strength or the
// astigmatism) digit by digit and shows its readback. The set value is an integer count of the
// last shown decimal place; a step that would leave the range is refused whole. Every accepted
// step is reported to the owner as a physical value; the spinner never talks to hardware.

#include <QColor>
#include <QFrame>

#include <array>

class QLabel;
class TLnz2Led;
class TLnz2NumDisplay;
class TLnz2GlyphPanel;
class TLnz2Spin2;

// Whoever places spinners hears of the operator's accepted steps.
class TLnz2SpinnerOwner {
 public:
  virtual ~TLnz2SpinnerOwner() = default;
  virtual void SpinnerStepped(int Index, double Value) = 0;
  // Whether a step to Value may be taken: a step the owner could not send as shown is refused
  // like a step beyond the digits.
  virtual bool SpinnerAccepts(int Index, double Value) {
    (void)Index;
    (void)Value;
    return true;
  }
};

// A raised panel filled with a colour of its own. The colour is not set through the palette:
// a widget with a palette of its own hands each child a palette of its own too, and the style
// then keeps a picture of every digit button in every state instead of one for all of them.
class TLnz2FilledPanel : public QFrame {
 public:
  explicit TLnz2FilledPanel(QWidget* Parent);
  QColor Colour() const { return colour_; }
  void SetColour(const QColor& c);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QColor colour_;
};

class TLnz2Spinner : public QFrame {
  Q_OBJECT
 public:
  static constexpr int MaxDigits = 7;

  explicit TLnz2Spinner(QWidget* Parent = nullptr, TLnz2SpinnerOwner* Owner = nullptr);

  void SetOwner(TLnz2SpinnerOwner* Owner) { owner_ = Owner; }

  // Count / 10^Decimals: the number the digits show.
  double Value() const;
  // Rounds to the shown resolution; applies no range and reports nothing.
  void SetValue(double x);
  // One operator step of Delta counts (called by the digit frames).
  void Step(double Delta);

  double Readback() const;
  void SetReadback(double x);
  QColor ReadbackColor() const;
  void SetReadbackColor(const QColor& c);
  QString Caption() const;
  void SetCaption(const QString& Text);

  double Max() const { return max_; }
  void SetMax(double x) { max_ = x; }
  double Min() const { return min_; }
  void SetMin(double x) { min_ = x; }
  int SignMode() const { return signMode_; }
  void SetSignMode(int m);
  int Decimals() const { return decimals_; }
  void SetDecimals(int d);
  int Digits() const { return digits_; }
  void SetDigits(int n);
  QColor DigitColor() const { return digitColor_; }
  void SetDigitColor(const QColor& c);
  QColor DigitTextColor() const { return digitTextColor_; }
  void SetDigitTextColor(const QColor& c);
  QColor PanelColor() const;
  void SetPanelColor(const QColor& c);
  bool Locked() const { return locked_; }
  void SetLocked(bool b);
  // The readback is no longer the supply's (the link is down): marked "stale" beside it.
  bool Stale() const;
  void SetStale(bool b);

  int Count() const { return count_; }
  double LowerCount() const { return lowerCount_; }
  double UpperCount() const { return upperCount_; }

  // Shows Count on the digits and the sign panel.
  void ShowCount();
  // Places the sign, the digits, the point and the readback group; sizes the control.
  void Layout();

  // The owner's number for this spinner (0, 1 currents, 2 strength, 3 astigmatism).
  int Index = 0;

  TLnz2FilledPanel* pn;
  QLabel* lbCaption;
  QLabel* lbStale;
  TLnz2NumDisplay* vReadback;
  TLnz2Led* ldDn;
  TLnz2Led* ldUp;
  TLnz2GlyphPanel* pnSgn;
  TLnz2GlyphPanel* pnDot;
  std::array<TLnz2Spin2*, MaxDigits> sp2;  // sp20 .. sp26, most significant first

 private:
  TLnz2SpinnerOwner* owner_;
  int digits_ = 5;
  int decimals_ = 3;
  int signMode_ = 0;
  int count_ = 0;
  double lowerCount_ = 0;
  double upperCount_ = 99999;
  double max_ = 99.999;
  double min_ = -99.999;
  bool locked_ = false;
  QColor digitColor_;
  QColor digitTextColor_;
};
