// Test entry for programs that must not need widgets: a core application only.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "common/test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  IsolateTestProfile();
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
