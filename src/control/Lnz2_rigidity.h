#pragma once
// Beam rescaling: when the beam changes (energy, ion mass, ion charge) the lens currents scale
// with the beam's magnetic rigidity. This is the arithmetic and the checks; the dialog that asks
// the operator lives beside the controller window.

#include <QString>

struct TLnz2Beam {
  double Energy = 0;  // MeV
  double Mass = 0;    // atomic mass units
  double Charge = 0;  // elementary charges, as typed (used rounded to a whole number)
};

enum TRescaleOutcome { roOk = 0, roInvalidNumber = 1, roOutOfRange = 2 };

struct TRescaleResult {
  TRescaleOutcome Outcome = roInvalidNumber;
  double Factor = 0;
  // A settings vector: both new currents, two reserved zeros, the new beam (charge whole).
  double Values[7] = {0, 0, 0, 0, 0, 0, 0};
};

// A typed charge as the whole number used: the nearest integer, a half to the even neighbour.
int ChargeAsInteger(double Charge);

// The ratio of the new to the present magnetic rigidity, sqrt(E1 M1 Q0^2 / (E0 M0 Q1^2))
// (non-relativistic momentum over charge), or 0 when either beam is not a real beam (energy or
// mass not above zero, charge zero, or not a number).
double RigidityScale(const TLnz2Beam& Present, const TLnz2Beam& New);

// Rescale mode (ConfirmOnly false): scales the present read-back currents by the rigidity ratio.
// Confirmation mode: factor 1, so only the range of the present currents is checked. Either
// current outside iMin..iMax is an error.
TRescaleResult ComputeRescale(bool ConfirmOnly, const TLnz2Beam& Present, const TLnz2Beam& New,
                              const double Readback[2], double iMin, double iMax);

// The operator's texts: the error of an outcome, and the question before applying.
QString RescaleErrorText(TRescaleOutcome Outcome);
QString RescaleQuestion(double New0, double New1);
