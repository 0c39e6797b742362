#pragma once
// A fresh operator profile for each test: own settings and data folders (not yet created), the
// folder service forgetting earlier runs, and requests to end the program counted, not obeyed.

#include "common/test_env.h"
#include "support/Vqs_sysutil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

// Lets the event loop run (timers fire) until Done holds or Ms milliseconds passed.
inline bool ProcessEventsUntil(const std::function<bool()>& Done, int Ms) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < Ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return Done();
}
inline void ProcessEventsFor(int Ms) { ProcessEventsUntil([] { return false; }, Ms); }

class TFreshProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoot = MakeTestFolder("operator");
    FOldSettings = qgetenv("LENZO2_SETTINGS_DIR");
    FOldData = qgetenv("LENZO2_DATA_DIR");
    qputenv("LENZO2_SETTINGS_DIR", QFile::encodeName(Settings()));
    qputenv("LENZO2_DATA_DIR", QFile::encodeName(Data()));
    ResetSystemFoldersReady();
    FPreviousEnd = SetEndProgramHandler([this] { ++FEndRequests; });
  }
  void TearDown() override {
    SetEndProgramHandler(FPreviousEnd);
    qputenv("LENZO2_SETTINGS_DIR", FOldSettings);
    qputenv("LENZO2_DATA_DIR", FOldData);
    ResetSystemFoldersReady();
  }

  QString Settings() const { return FRoot + "/settings/"; }
  QString Data() const { return FRoot + "/documents/"; }
  QString OptionsPath() const { return Settings() + "Lenzo2_v00.ini"; }
  QString ConfigPath() const { return Settings() + "Psu2Config.pscx"; }

  static void WriteFile(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    ASSERT_EQ(f.write(Bytes), Bytes.size());
  }
  static QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // An installation that has chosen its hardware already: no options dialog at start.
  void WriteOptions(const QByteArray& Ini = "[Options]\r\nPSU0=1\r\nPSU1=0\r\nPSU2=0\r\nVirtual=0\r\n") {
    WriteFile(OptionsPath(), Ini);
  }
  void WriteConfig() { WriteFile(ConfigPath(), "<?xml version=\"1.0\" ?>\r\n<Data />\r\n"); }

  QString FRoot;
  QByteArray FOldSettings, FOldData;
  TEndProgramHandler FPreviousEnd;
  int FEndRequests = 0;
};
