#include <gtest/gtest.h>

#include "support/Vqs_format.h"

TEST(Formatting, FixedDecimalsAsShownToTheOperator) {
  EXPECT_EQ(FormatFixed(3, 1.5), "1.500");
  EXPECT_EQ(FormatFixed(-1, 2.4), "2");
  EXPECT_EQ(FormatFixed(2, -0.004), "-0.00");
  EXPECT_EQ(FormatFixed(3, 1.5f), "1.500");
}
