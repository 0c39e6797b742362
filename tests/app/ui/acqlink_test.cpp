// The link to the acquisition program: which running program is found, the conversation it
// opens, and Alt+Z, which hands "Z" to an item without a name and so reaches nobody.
#include "app/Lnz2_acqlink.h"
#include "app/Lnz2_main.h"

#include "app_fixture.h"
#include "common/scripted_responder.h"
#include "modal_script.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>

#include <memory>

namespace {

// A process list with one process per executable path, as /proc shows it.
QString FakeProcessList(const QStringList& Executables) {
  // Process folders are numbered from 100 upwards, one per executable. Each holds an "exe"
  // symbolic link to the given path, and that target does not need to exist.
  const QString root = MakeTestFolder("proc");
  int pid = 100;
  for (const QString& exe : Executables) {
    const QString dir = root + "/" + QString::number(pid++);
    QDir().mkpath(dir);
    QFile::link(exe, dir + "/exe");
  }
  // The non-numeric "self" folder must be passed over by the scanner, just as on a real /proc.
  QDir().mkpath(root + "/self");  // not a process folder
  return root;
}

}  // namespace

// The cases show that the names have a precedence and the process order does not matter. ACQSV
// beats ACQSVW32R4, which beats ACQSVW32R5, and matching ignores case. The service path is the
// executable's folder plus the upper-case name without ".exe". In the last case an
// uppercase-insensitive "acqsv" without the suffix, an extra ".old", and the name used as a folder
// all fail to match.
TEST(AcquisitionProgram, TheFirstOfTheThreeNamesThatRunsIsFound) {
  const struct {
    QStringList Running;
    const char* Name;
    const char* ServicePath;
  } cases[] = {
      {{}, "", ""},
      {{"/usr/bin/bash", "/opt/kadex/acqsvw32r5.exe"}, "ACQSVW32R5", "/opt/kadex/ACQSVW32R5"},
      {{"/opt/b/ACQSVW32R4.EXE", "/opt/a/AcqSv.Exe"}, "ACQSV", "/opt/a/ACQSV"},
      {{"/opt/b/acqsvw32r5.exe", "/opt/c/ACQSVW32R4.exe"}, "ACQSVW32R4", "/opt/c/ACQSVW32R4"},
      {{"/opt/kadex/acqsv", "/opt/kadex/ACQSV.EXE.old", "/opt/ACQSV.EXE/tool"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Running.join(' ').toStdString());
    const TAcquisitionProgram p = FindAcquisitionProgram(FakeProcessList(c.Running));
    EXPECT_EQ(p.Name, c.Name);
    EXPECT_EQ(p.ServicePath, c.ServicePath);
  }
}

TEST(AcquisitionProgram, TheConversationOpensWhenTheProgramAnswersAndCarriesNothing) {
  const QString proc = FakeProcessList({"/opt/kadex/acqsvw32r5.exe"});
  TLnz2AcqLink link;
  // Even though Open fails, the program was found, so the service path and conversation name are
  // already filled in from it.
  EXPECT_FALSE(link.Open(proc)) << "the program runs but does not answer: no conversation, no message";
  EXPECT_EQ(link.ServicePath(), "/opt/kadex/ACQSVW32R5");
  EXPECT_EQ(link.ConversationName(), "ACQSVW32R5.psuCmd");

  // removeServer clears any socket file left by an earlier run, so listen on the same name can
  // succeed.
  QLocalServer::removeServer(link.ConversationName());
  QLocalServer server;
  ASSERT_TRUE(server.listen(link.ConversationName()));
  // The second Open finds a listener and connects. The server must then see exactly that pending
  // connection.
  EXPECT_TRUE(link.Open(proc));
  EXPECT_TRUE(link.IsOpen());
  ASSERT_TRUE(server.waitForNewConnection(1000));
  QLocalSocket* peer = server.nextPendingConnection();
  ASSERT_NE(peer, nullptr);

  // The item text is stored even though delivery reports false.
  EXPECT_FALSE(link.SetItemText("Z")) << "the item has no name: nothing is delivered";
  EXPECT_EQ(link.ItemText(), "Z");
  // The event loop runs and the peer waits, to show that no bytes arrive later either.
  ProcessEventsFor(100);
  EXPECT_FALSE(peer->waitForReadyRead(100));
  EXPECT_EQ(peer->bytesAvailable(), 0);
}

using AcquisitionLinkInTheMainWindow = TFreshProfile;

TEST_F(AcquisitionLinkInTheMainWindow, WithoutTheAcquisitionProgramStartUpAndAltZDoNothingVisible) {
  WriteOptions();
  WriteConfig();
  TScriptedResponder boxes;  // any message box fails the test
  TModalScript dialogs;      // and so does any dialog
  auto w = std::make_unique<TLnz2Main>(QStringList{});
  EXPECT_FALSE(w->AcquisitionLinkOpen());
  w->show();
  // The delayed start-up timer must finish before keys are sent, otherwise Alt+Z could arrive
  // before the actions are wired up.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !w->tmInit->isActive(); }, 5000));
  w->activateWindow();
  // QTest key clicks reach shortcuts only in the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  EXPECT_EQ(w->acZeroAllLive->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Z));

  QTest::keyClick(w.get(), Qt::Key_Z, Qt::AltModifier);
  ProcessEventsFor(50);
  // A link object exists even without the acquisition program. It records "Z" but stays closed,
  // and no message box appears.
  ASSERT_NE(w->AcquisitionLink(), nullptr);
  EXPECT_EQ(w->AcquisitionLink()->ItemText(), "Z") << "Alt+Z reached the command item";
  EXPECT_FALSE(w->AcquisitionLinkOpen());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(boxes.Shown().size(), 0u);

  // Closing asks the leave question. Answering OK lets close() return true.
  boxes.Expect("Really leave LENZO_20?", mrOk);
  EXPECT_TRUE(w->close());
}
