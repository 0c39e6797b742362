/*
 * Turns a beam change into new lens currents: ComputeRescale gets its factor from RigidityScale,
 * which uses both charges rounded by ChargeAsInteger, and fills a settings vector; the two text
 * helpers turn its outcome and currents into the operator's messages.
 */
#include "control/Lnz2_rigidity.h"

#include <climits>
#include <cmath>

#include "support/Vqs_format.h"

int ChargeAsInteger(double Charge) {
  if (!std::isfinite(Charge)) return 0;
  const double fl = std::floor(Charge);
  const double diff = Charge - fl;
  double r = fl;
  // Rounds half to even: 2.5 has floor 2 (even) and stays 2, while 3.5 has floor 3 (odd) and
  // becomes 4. NaN or infinity gives 0.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(fl, 2.0) != 0)) r = fl + 1;
  if (r > INT_MAX) return INT_MAX;
  if (r < INT_MIN) return INT_MIN;
  return static_cast<int>(r);
}

double RigidityScale(const TLnz2Beam& Present, const TLnz2Beam& New) {
  const double q0 = ChargeAsInteger(Present.Charge);
  const double q1 = ChargeAsInteger(New.Charge);
  // A negative energy or mass is no beam, even where two negatives would cancel in the ratio.
  if (!(Present.Energy > 0) || !(Present.Mass > 0) || !(New.Energy > 0) || !(New.Mass > 0)) return 0;
  // A new charge that rounds to 0 makes d zero. A present charge that rounds to 0 makes f zero,
  // which the check below rejects.
  const double d = Present.Energy * Present.Mass * q1 * q1;
  if (d == 0) return 0;
  // Example: a present beam of 10 MeV, mass 1, charge 1 and a new beam of 40 MeV, mass 1, charge 1
  // give f = 4, so the factor is 2.
  const double f = New.Energy * New.Mass * q0 * q0 / d;
  if (!(f > 0) || !std::isfinite(f)) return 0;
  return std::sqrt(f);
}

TRescaleResult ComputeRescale(bool ConfirmOnly, const TLnz2Beam& Present, const TLnz2Beam& New,
                              const double Readback[2], double iMin, double iMax) {
  TRescaleResult r;
  r.Factor = ConfirmOnly ? 1.0 : RigidityScale(Present, New);
  if (!(r.Factor > 0)) {
    r.Outcome = roInvalidNumber;
    return r;
  }
  r.Outcome = roOk;
  for (int i = 0; i < 2; ++i) {
    const double n = Readback[i] * r.Factor;
    // The NaN test is needed because a NaN fails both range comparisons. The loop still stores
    // every value after an out-of-range one.
    if (n > iMax || n < iMin || std::isnan(n)) r.Outcome = roOutOfRange;
    r.Values[i] = n;
  }
  r.Values[4] = New.Energy;
  r.Values[5] = New.Mass;
  r.Values[6] = ChargeAsInteger(New.Charge);
  return r;
}

QString RescaleErrorText(TRescaleOutcome Outcome) {
  switch (Outcome) {
    case roInvalidNumber: return QStringLiteral("Invalid number");
    case roOutOfRange: return QStringLiteral("New current out of range");
    case roOk: break;
  }
  return QString();
}

QString RescaleQuestion(double New0, double New1) {
  return QStringLiteral("New currents: ") + FormatFixed(4, New0) + QStringLiteral(", ") + FormatFixed(4, New1) +
         QStringLiteral(".  Set these?");
}
