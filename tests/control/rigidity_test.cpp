// Rescaling the lens currents for a new beam.
#include <gtest/gtest.h>

#include <ostream>

#include "control/Lnz2_rigidity.h"

namespace {

// Upper current limit passed to ComputeRescale in every test here.
const double kDefaultMax = 99.998;

// Beams are given as energy, mass, charge; with mass and charge equal, 3 to 12 is four times the
// energy and the square root gives the factor 2, so 10 and 20 become 20 and 40.
TEST(BeamRescale, FourTimesTheEnergyDoublesTheCurrents) {
  const double readback[2] = {10, 20};
  const TRescaleResult r = ComputeRescale(false, {3, 1, 1}, {12, 1, 1}, readback, 0, kDefaultMax);
  EXPECT_EQ(r.Outcome, roOk);
  EXPECT_DOUBLE_EQ(r.Factor, 2.0);
  EXPECT_DOUBLE_EQ(r.Values[0], 20.0);
  EXPECT_DOUBLE_EQ(r.Values[1], 40.0);
  EXPECT_EQ(r.Values[2], 0);
  EXPECT_EQ(r.Values[3], 0);
  // Values[4] to Values[6] hold the new beam as used: energy 12, mass 1, charge 1.
  EXPECT_EQ(r.Values[4], 12);
  EXPECT_EQ(r.Values[5], 1);
  EXPECT_EQ(r.Values[6], 1);
  EXPECT_EQ(RescaleQuestion(r.Values[0], r.Values[1]), "New currents: 20.0000, 40.0000.  Set these?");
}

TEST(BeamRescale, HigherChargeCompensatesHigherEnergy) {
  // 2 MeV mass 4 charge 1 -> 8 MeV mass 4 charge 2: same rigidity, currents stay.
  const double readback[2] = {12.5, 7.25};
  // sqrt(4·2)/1 and sqrt(4·8)/2 are both about 2.83, so the factor is exactly 1.
  const TRescaleResult r = ComputeRescale(false, {2, 4, 1}, {8, 4, 2}, readback, 0, kDefaultMax);
  EXPECT_EQ(r.Outcome, roOk);
  EXPECT_DOUBLE_EQ(r.Factor, 1.0);
  EXPECT_DOUBLE_EQ(r.Values[0], 12.5);
  EXPECT_DOUBLE_EQ(r.Values[1], 7.25);
  EXPECT_EQ(r.Values[6], 2);
}

// Halves round to the even neighbour, so 1.5 and 2.5 both become 2 and -1.5 becomes -2.
TEST(BeamRescale, ChargesAreWholeNumbersHalvesToEven) {
  EXPECT_EQ(ChargeAsInteger(1.5), 2);
  EXPECT_EQ(ChargeAsInteger(2.5), 2);
  EXPECT_EQ(ChargeAsInteger(3.5), 4);
  EXPECT_EQ(ChargeAsInteger(2.4), 2);
  EXPECT_EQ(ChargeAsInteger(-1.5), -2);
  // The typed 1.5 and 2.5 are both used as 2: the ratio is 1 and the vector holds 2.
  const double readback[2] = {10, 10};
  const TRescaleResult r = ComputeRescale(false, {5, 1, 1.5}, {5, 1, 2.5}, readback, 0, kDefaultMax);
  EXPECT_DOUBLE_EQ(r.Factor, 1.0);
  EXPECT_EQ(r.Values[6], 2.0);
}

TEST(BeamRescale, CurrentBeyondTheLimitIsRefused) {
  const double readback[2] = {60, 10};
  // 60 times the factor 2 gives 120, above 99.998; in the second call 10 times 2 gives 20, below
  // the minimum of 25.
  const TRescaleResult r = ComputeRescale(false, {3, 1, 1}, {12, 1, 1}, readback, 0, kDefaultMax);
  EXPECT_EQ(r.Outcome, roOutOfRange);
  EXPECT_EQ(RescaleErrorText(r.Outcome), "New current out of range");
  // Either supply out of range is enough, also below iMin.
  const double low[2] = {10, 10};
  EXPECT_EQ(ComputeRescale(false, {3, 1, 1}, {12, 1, 1}, low, 25, kDefaultMax).Outcome, roOutOfRange);
}

TEST(BeamRescale, ConfirmationChecksThePresentCurrentsOnly) {
  const double fine[2] = {10, 20};
  // With the first argument true, the new beam {0, 0, 0} is not checked: the present currents come
  // back unchanged if they lie within the limits, and 120 does not.
  const TRescaleResult r = ComputeRescale(true, {3, 1, 1}, {0, 0, 0}, fine, 0, kDefaultMax);
  EXPECT_EQ(r.Outcome, roOk);
  EXPECT_DOUBLE_EQ(r.Values[1], 20);
  const double high[2] = {10, 120};
  EXPECT_EQ(ComputeRescale(true, {3, 1, 1}, {3, 1, 1}, high, 0, kDefaultMax).Outcome, roOutOfRange);
}

// One invalid pair of beams with a label; PrintTo makes gtest print that label instead of the raw
// bytes.
struct BadBeam {
  const char* what;
  TLnz2Beam present, next;
};
void PrintTo(const BadBeam& c, std::ostream* os) { *os << c.what; }

class InvalidBeams : public ::testing::TestWithParam<BadBeam> {};

TEST_P(InvalidBeams, GiveInvalidNumber) {
  const double readback[2] = {1, 1};
  const TRescaleResult r = ComputeRescale(false, GetParam().present, GetParam().next, readback, 0, kDefaultMax);
  EXPECT_EQ(r.Outcome, roInvalidNumber) << GetParam().what;
  EXPECT_EQ(RescaleErrorText(r.Outcome), "Invalid number");
}

// Each case fails on a zero, a charge that rounds to zero or a negative value, even where both
// energies are negative and their ratio would be 4.
INSTANTIATE_TEST_SUITE_P(
    Beams, InvalidBeams,
    ::testing::Values(BadBeam{"present energy zero", {0, 1, 1}, {3, 1, 1}},
                      BadBeam{"new mass zero", {3, 1, 1}, {3, 0, 1}},
                      BadBeam{"new charge rounds to zero", {3, 1, 1}, {3, 1, 0.4}},
                      BadBeam{"present charge zero", {3, 1, 0}, {3, 1, 1}},
                      BadBeam{"negative energies in both beams", {-3, 1, 1}, {-12, 1, 1}},
                      BadBeam{"negative mass", {3, -1, 1}, {3, 1, 1}}));

}  // namespace
