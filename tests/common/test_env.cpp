/*
 * Gives the test process one temporary profile root, made on the first call and kept in a
 * file-level pointer until exit, with HOME, the XDG folders and the program's two folder variables
 * pointed inside it. Later calls reuse that root, and each test folder gets its own subfolder
 * beneath it.
 */
#include "common/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> g_root;
}

QString IsolateTestProfile() {
  if (!g_root) {
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lenzo2-test-XXXXXX");
    const QString r = g_root->path();
    QDir().mkpath(r + "/home/Documents");
    QDir().mkpath(r + "/config");
    QDir().mkpath(r + "/data");
    setenv("HOME", qPrintable(r + "/home"), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(r + "/config"), 1);
    setenv("XDG_DATA_HOME", qPrintable(r + "/data"), 1);
    setenv("LENZO2_SETTINGS_DIR", qPrintable(r + "/settings/"), 1);
    setenv("LENZO2_DATA_DIR", qPrintable(r + "/documents/"), 1);
  }
  return g_root->path();
}

QString TestProfileRoot() { return g_root ? g_root->path() : QString(); }

QString MakeTestFolder(const QString& name) {
  // Eight hex characters of a fresh UUID keep two folders given the same name apart.
  const QString p = IsolateTestProfile() + "/t/" + name + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
  QDir().mkpath(p);
  return p;
}
