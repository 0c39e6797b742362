#pragma once
// A German locale ("1,5", day.month.year) for the test that uses this fixture: the operator's
// desktop may run with one, and the program's files must read the same under it.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "common/test_env.h"

class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString dir = MakeTestFolder("locale");
    if (QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"}) != 0)
      GTEST_SKIP() << "localedef cannot build de_DE here";
    setenv("LOCPATH", qPrintable(dir), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE locale not usable";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale under test writes a decimal comma";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
};
