// Controllers that persist: adding, editing and removing controllers from the main window, and
// everything about them coming back when the program starts again on the same profile.
#include "app/Lnz2_configfile.h"
#include "app/Lnz2_democonfig.h"
#include "app/Lnz2_main.h"
#include "app/Lnz2_sigclose.h"

#include "app_fixture.h"
#include "common/e2e_sim.h"
#include "common/scripted_responder.h"
#include "control/Lnz2_psuctrl.h"
#include "modal_script.h"
#include "setup/Lnz2_psulistsel.h"
#include "setup/Lnz2_setupctl.h"
#include "setup/Lnz2_setupdlg.h"
#include "setup/ui/setup_test_util.h"
#include "support/Vqs_datastorexml.h"
#include "support/ui/Vqs_logfile.h"
#include "window/Lnz2_psuwin.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

#include <csignal>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

// Every test that closes the main window must answer this exit question.
const QString kReallyLeave = "Really leave LENZO_20?";
// Options with the first supply family and the virtual supply turned on, so a virtual controller
// can be defined.
const QByteArray kQxAndVirtual = "[Options]\r\nPSU0=1\r\nPSU1=0\r\nPSU2=0\r\nVirtual=1\r\n";

QString Remove(const QString& Caption) { return "Really remove controller [" + Caption + "] ?"; }

// One value of the configuration file as the program stored it.
QString StoredText(const QString& File, const QString& Key) {
  TDataStoreXml store(File, "Data");
  char text[256] = {};
  store.Read("LENZO2_1", Key, nullptr, vkText, 256, text);
  return QString::fromLatin1(text);
}
int StoredInt(const QString& File, const QString& Key) {
  TDataStoreXml store(File, "Data");
  int32_t value = -1;
  // A negative result from Read becomes -1, the same value the variable starts with.
  if (store.Read("LENZO2_1", Key, nullptr, vkInt32, 1, &value) < 0) return -1;
  return value;
}

// Captions are listed in the main window's controller order, which is also their order in the
// configuration.
QStringList Captions(const TLnz2Main& w) {
  QStringList c;
  for (const TLnz2PsuWin* win : w.Controllers()) c << win->windowTitle();
  return c;
}

// The setup dialog of "Add controller", filled in and confirmed: a virtual controller.
void DefineVirtualController(TModalScript& Dialogs, const QString& Name, bool ConnectOnStartup = false) {
  // This only queues the handler. The test must call Expect before triggering the command that
  // opens the dialog.
  Dialogs.Expect<TLnz2SetupDlg>("setup dialog", [=](TLnz2SetupDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Define New controller");
    d->edDescr->setText(Name);
    d->pcConn->SetActivePageIndex(connVirtual);
    // The first option item is the "Connect automatically on startup" check box, as
    // ANewOperatorDefines… checks.
    d->cbOption->item(0)->setCheckState(ConnectOnStartup ? Qt::Checked : Qt::Unchecked);
    d->Button1->click();
  });
}

// The list selection with the items of these captions selected, then its action button.
void ChooseInList(TModalScript& Dialogs, const QStringList& Chosen, const QString& Title, const QString& Action) {
  Dialogs.Expect<TLnz2PsuListSel>("controller list", [=](TLnz2PsuListSel* d) {
    EXPECT_EQ(d->windowTitle(), Title);
    EXPECT_EQ(d->bnSel->text(), Action);
    // Every list item is set explicitly, so items that are not named end up unselected.
    for (int i = 0; i < d->lbPsu->count(); ++i) d->lbPsu->item(i)->setSelected(Chosen.contains(d->lbPsu->item(i)->text()));
    d->bnSel->click();
  });
}

// The log file path: the data folder, then the log subfolder, then today's date followed by
// "_LOG.TXT".
QString TodaysLog(const QString& DataFolder) {
  return DataFolder + "Operation log files/" + QDate::currentDate().toString("yyyyMMdd") + "_LOG.TXT";
}

class ControllerCommands : public TFreshProfile {
 protected:
  // The program started on the profile, past its delayed initialisation.
  std::unique_ptr<TLnz2Main> Start() {
    auto w = std::make_unique<TLnz2Main>(QStringList{});
    w->show();
    // Waiting for tmInit to stop means the delayed initialisation, which loads the configuration,
    // has run before the test continues.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !w->tmInit->isActive(); }, 5000));
    return w;
  }
  // An installation with the virtual supply offered and an empty configuration.
  void InstalledWithoutControllers() {
    WriteOptions(kQxAndVirtual);
    WriteConfig();
  }
  QStringList LogLines() const {
    // Log lines end in CR LF, and empty pieces are dropped.
    return QString::fromLatin1(ReadFile(TodaysLog(Data()))).split("\r\n", Qt::SkipEmptyParts);
  }
  bool Logged(const QString& Text) const {
    // A match only needs the line to end with two spaces and the text, so whatever precedes the
    // two spaces does not matter.
    for (const QString& line : LogLines())
      if (line.endsWith("  " + Text)) return true;
    return false;
  }
};

}  // namespace

// The whole session must survive a restart: controllers, beams, window places and states, log and
// flags. Exit saves it, and the next start restores it.
TEST_F(ControllerCommands, AProgramStateComesBackWholeAfterARestart) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  TCtrlDef saved[2];
  QRect places[2], mainPlace, logPlace;
  {
    auto w = Start();
    DefineVirtualController(dialogs, "Q1 doublet", true);
    w->acNew->trigger();
    DefineVirtualController(dialogs, "Q2 triplet");
    w->acNew->trigger();
    ASSERT_EQ(Captions(*w), (QStringList{"Q1 doublet", "Q2 triplet"}));

    // The operator's session: a beam, the windows arranged, one minimised, log and updates on.
    TLnz2PsuWin* q1 = w->Controllers()[0];
    TLnz2PsuWin* q2 = w->Controllers()[1];
    // The beam values are set directly on the window. The untouched second window later shows that
    // an unset beam falls back to the definition.
    q1->BeamEnergy = 12.5;
    q1->IonMass = 4;
    q1->IonCharge = 2;
    QMdiSubWindow* s1 = w->SubWindowOf(q1);
    QMdiSubWindow* s2 = w->SubWindowOf(q2);
    // Both windows are shown normal first, so the geometry set next is their normal geometry
    // rather than a maximised one.
    s1->showNormal();
    s2->showNormal();
    s1->setGeometry(10, 20, s1->width() + 30, s1->height() + 10);
    s2->setGeometry(60, 90, s2->width(), s2->height());
    places[0] = s1->geometry();
    places[1] = s2->geometry();
    // Q2 is minimised after its normal place is recorded. The restart must bring back both the
    // normal geometry and the minimised state.
    s2->showMinimized();
    w->Createlogfile1->trigger();
    w->Keepupdated1->trigger();
    QMdiSubWindow* logWindow = w->SubWindowOf(w->LogFile());
    ASSERT_NE(logWindow, nullptr);
    logWindow->setGeometry(200, 150, 420, 300);
    logPlace = logWindow->geometry();
    w->setGeometry(30, 40, 760, 540);
    mainPlace = w->geometry();

    // The hidden "Connect on startup" box of a window stores its change at once.
    q2->cbConnAuto->setChecked(true);
    // Ticking the box writes the configuration immediately, without a save or a close.
    EXPECT_EQ(StoredInt(ConfigPath(), "Controllers|Ctrl001|ConnectOnStartup"), 1);

    saved[0] = q1->Definition;
    saved[1] = q2->Definition;
    boxes.Expect(kReallyLeave, mtConfirmation, mbOK | mbCancel, mrOk);
    ASSERT_TRUE(w->close());
  }

  // The second start uses the same profile folders, so it reads the files the first program wrote.
  auto w = Start();
  ASSERT_EQ(w->Controllers().size(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TLnz2PsuWin* c = w->Controllers()[i];
    EXPECT_EQ(0, std::memcmp(&c->Definition, &saved[i], sizeof(TCtrlDef)));
    EXPECT_EQ(PlacementOf(w->SubWindowOf(c)).left, places[i].left());
    // Placements store exclusive edges. With the top at 90 and a height of h, the bottom is 90 +
    // h, not 90 + h - 1.
    EXPECT_EQ(PlacementOf(w->SubWindowOf(c)).bottom, places[i].top() + places[i].height());
    // Both asked to connect on startup: each is connected again.
    ASSERT_TRUE(c->Engine);
    // Q1 was defined with connect on startup and Q2 got it through the check box above, so both
    // reconnect.
    EXPECT_TRUE(c->Engine->IsConnected(3));
    EXPECT_EQ(c->bnConnect->text(), "Disconnect");
  }
  EXPECT_EQ(w->SubWindowOf(w->Controllers()[0])->geometry(), places[0]);
  EXPECT_TRUE(w->SubWindowOf(w->Controllers()[1])->isMinimized());
  EXPECT_EQ(w->Controllers()[0]->BeamEnergy, 12.5);
  EXPECT_EQ(w->Controllers()[0]->IonMass, 4.0);
  EXPECT_EQ(w->Controllers()[0]->IonCharge, 2.0);
  EXPECT_EQ(w->Controllers()[1]->BeamEnergy, 3.0) << "an untouched window keeps its definition's beam";
  EXPECT_EQ(w->geometry(), mainPlace);
  ASSERT_NE(w->LogFile(), nullptr);
  EXPECT_EQ(w->SubWindowOf(w->LogFile())->geometry(), logPlace);
  EXPECT_TRUE(w->CreateLogFile() && w->Createlogfile1->isChecked());
  EXPECT_TRUE(w->KeepUpdated() && w->Keepupdated1->isChecked());
  EXPECT_TRUE(w->acRemove->isEnabled() && w->acEdit->isEnabled());
}

// Removal renumbers the remaining elements in the file. When several controllers are chosen at
// once, they are confirmed from the last in the list to the first.
TEST_F(ControllerCommands, RemovingRenumbersTheRestAndAsksForTheLaterOfTwoFirst) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  for (const char* name : {"Lens A", "Lens B", "Lens C"}) {
    DefineVirtualController(dialogs, name);
    w->acNew->trigger();
  }
  w->Createlogfile1->trigger();

  ChooseInList(dialogs, {"Lens A"}, "Select power supply interface to delete", "Delete");
  boxes.Expect(Remove("Lens A"), mtWarning, mbYes | mbNo, mrYes);
  w->acRemove->trigger();
  EXPECT_EQ(Captions(*w), (QStringList{"Lens B", "Lens C"}));
  EXPECT_EQ(StoredInt(ConfigPath(), "Controllers|Count"), 2);
  EXPECT_EQ(StoredText(ConfigPath(), "Controllers|Ctrl000|LongDescr"), "Lens B");
  EXPECT_EQ(StoredText(ConfigPath(), "Controllers|Ctrl001|LongDescr"), "Lens C");
  // Ctrl002 is kept from the three-controller save. Only Count says that it no longer counts.
  EXPECT_EQ(StoredText(ConfigPath(), "Controllers|Ctrl002|LongDescr"), "Lens C") << "the old last element stays";
  EXPECT_TRUE(Logged("Controller removed: Lens A"));
  // The removed window's sub-window is gone, leaving two controllers and the log.
  EXPECT_EQ(w->MdiArea()->subWindowList().size(), 3) << "two controllers and the log";

  // Both chosen together: the later one in the list is asked first; No keeps it.
  ChooseInList(dialogs, {"Lens B", "Lens C"}, "Select power supply interface to delete", "Delete");
  // The queued answers must come in this order: C is asked first and kept with No, then B is
  // removed with Yes.
  boxes.Expect(Remove("Lens C"), mrNo);
  boxes.Expect(Remove("Lens B"), mrYes);
  w->acRemove->trigger();
  EXPECT_EQ(Captions(*w), (QStringList{"Lens C"}));
  EXPECT_EQ(StoredInt(ConfigPath(), "Controllers|Count"), 1);
  EXPECT_EQ(StoredText(ConfigPath(), "Controllers|Ctrl000|LongDescr"), "Lens C");
  // Answering No writes no removal line to the log.
  EXPECT_FALSE(Logged("Controller removed: Lens C"));
}

// With only one controller no list appears and the question comes at once. Removing the last one
// disables Remove and Edit.
TEST_F(ControllerCommands, WithOneControllerRemoveAsksAtOnceAndTheLastRemovalDisablesTheCommands) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  DefineVirtualController(dialogs, "Q1 doublet");
  w->acNew->trigger();
  TLnz2PsuWin* only = w->Controllers()[0];
  only->bnConnect->click();
  ASSERT_TRUE(only->Engine->IsConnected(3));

  // Answering No must leave the connected engine connected.
  boxes.Expect(Remove("Q1 doublet"), mtWarning, mbYes | mbNo, mrNo);
  w->acRemove->trigger();
  EXPECT_EQ(w->Controllers().size(), 1);
  EXPECT_TRUE(only->Engine->IsConnected(3)) << "No leaves the controller as it was";

  boxes.Expect(Remove("Q1 doublet"), mrYes);
  w->acRemove->trigger();
  EXPECT_TRUE(w->Controllers().isEmpty());
  EXPECT_TRUE(w->MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(StoredInt(ConfigPath(), "Controllers|Count"), 0);
  EXPECT_FALSE(w->acRemove->isEnabled());
  EXPECT_FALSE(w->acEdit->isEnabled());
  const QSize before = w->size();
  // With no windows, Wrap must leave the frame's size alone.
  w->acWrap->trigger();  // nothing to wrap
  EXPECT_EQ(w->size(), before);
}

// Cancelling a dialog, even after editing a field, must leave the captions and the configuration
// bytes exactly as they were, and no message box may appear.
TEST_F(ControllerCommands, CancellingAnyDialogChangesNothingAndWritesNothing) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  DefineVirtualController(dialogs, "Q1 doublet");
  w->acNew->trigger();
  const QByteArray oneController = ReadFile(ConfigPath());

  struct Step {
    const char* What;
    std::function<void()> Script;
    QAction* Command;
  };
  // Returns a step script that queues the handler when run. Title is captured by value, so the
  // script stays valid after this lambda returns.
  auto cancelSetup = [&](const QString& Title) {
    return [&dialogs, Title] {
      dialogs.Expect<TLnz2SetupDlg>("setup dialog", [Title](TLnz2SetupDlg* d) {
        EXPECT_EQ(d->windowTitle(), Title);
        d->edDescr->setText("changed");
        d->Button2->click();
      });
    };
  };
  const Step oneSteps[] = {
      {"add", cancelSetup("Define New controller"), w->acNew},
      {"edit", cancelSetup("Edit Q1 doublet"), w->acEdit},
  };
  for (const Step& s : oneSteps) {
    SCOPED_TRACE(s.What);
    s.Script();
    s.Command->trigger();
    EXPECT_EQ(Captions(*w), QStringList{"Q1 doublet"});
    // A byte comparison shows the file was not written again, not just that its content is
    // equivalent.
    EXPECT_EQ(ReadFile(ConfigPath()), oneController);
  }

  DefineVirtualController(dialogs, "Q2 triplet");
  w->acNew->trigger();
  const QByteArray twoControllers = ReadFile(ConfigPath());
  auto cancelList = [&](const QString& Title, const QString& Action) {
    return [&dialogs, Title, Action] {
      dialogs.Expect<TLnz2PsuListSel>("controller list", [=](TLnz2PsuListSel* d) {
        EXPECT_EQ(d->windowTitle(), Title);
        EXPECT_EQ(d->bnSel->text(), Action);
        // An item is selected, but Button1 is pressed rather than the action button bnSel, so the
        // list is dismissed.
        d->lbPsu->item(0)->setSelected(true);
        d->Button1->click();
      });
    };
  };
  const Step twoSteps[] = {
      {"remove", cancelList("Select power supply interface to delete", "Delete"), w->acRemove},
      {"edit", cancelList("Select power supply interface to edit", "Edit"), w->acEdit},
  };
  for (const Step& s : twoSteps) {
    SCOPED_TRACE(s.What);
    s.Script();
    s.Command->trigger();
    EXPECT_EQ(Captions(*w), (QStringList{"Q1 doublet", "Q2 triplet"}));
    EXPECT_EQ(ReadFile(ConfigPath()), twoControllers);
  }
  EXPECT_TRUE(boxes.Shown().empty());
}

// Editing only names changes the window's title and supply caption immediately. It stores the
// change and logs it, and the controller is connected again afterwards.
TEST_F(ControllerCommands, EditingAppliesTheDefinitionAtOnceAndAConnectedControllerStaysConnected) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  w->Createlogfile1->trigger();
  DefineVirtualController(dialogs, "Q1 doublet");
  w->acNew->trigger();
  TLnz2PsuWin* win = w->Controllers()[0];
  win->bnConnect->click();
  ASSERT_TRUE(win->Engine->IsConnected(3));

  dialogs.Expect<TLnz2SetupDlg>("setup dialog", [](TLnz2SetupDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Edit Q1 doublet");
    EXPECT_EQ(d->edDescr->text(), "Q1 doublet");
    d->edDescr->setText("Q1 doublet east");
    d->edPS1->setText("East H");
    d->Button1->click();
  });
  w->acEdit->trigger();
  EXPECT_EQ(ReadText(win->Definition.LongDescr), "Q1 doublet east");
  EXPECT_EQ(ReadText(win->Definition.PSU1Name), "East H");
  // The window shows the new names at once.
  EXPECT_EQ(win->windowTitle(), "Q1 doublet east");
  // sp0 shows the first supply's caption, so renaming PSU1 is visible there.
  EXPECT_EQ(win->sp0->Caption(), "East H");
  // No connection field changed: the controller connected before the edit is connected after it.
  EXPECT_TRUE(win->Engine->IsConnected(3));
  EXPECT_EQ(win->bnConnect->text(), "Disconnect");
  EXPECT_TRUE(win->Locked()) << "a new connection starts locked";
  EXPECT_EQ(StoredText(ConfigPath(), "Controllers|Ctrl000|LongDescr"), "Q1 doublet east");
  EXPECT_TRUE(Logged("Create controller: Q1 doublet"));
  EXPECT_TRUE(Logged("Edit controller: Q1 doublet east"));
  EXPECT_TRUE(Logged("Connected to Q1 doublet east"));
}

// A new controller's sub-window is maximised and active. The frame is fitted so that the
// sub-window fills the MDI viewport with the controller at its minimum size.
TEST_F(ControllerCommands, AddingAControllerMaximisesItAndFitsTheFrameRoundIt) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  w->resize(500, 300);
  DefineVirtualController(dialogs, "Q1 doublet");
  w->acNew->trigger();
  ProcessEventsFor(50);
  TLnz2PsuWin* win = w->Controllers()[0];
  EXPECT_TRUE(w->SubWindowOf(win)->isMaximized());
  EXPECT_EQ(w->MdiArea()->activeSubWindow(), w->SubWindowOf(win));
  // The whole window is on view, and no more than that.
  EXPECT_EQ(win->size(), win->minimumSize());
  EXPECT_EQ(w->MdiArea()->viewport()->size(), w->SubWindowOf(win)->size());

  // Wrap again after the operator made the frame larger: it shrinks round the window.
  w->resize(w->size() + QSize(120, 80));
  ProcessEventsFor(50);
  w->acWrap->trigger();
  ProcessEventsFor(50);
  EXPECT_EQ(win->size(), win->minimumSize());
}

TEST_F(ControllerCommands, ANewOperatorDefinesAControllerThatIsBackAndConnectedAtTheNextStart) {
  // Options exist but no configuration does, so the program asks for a first controller on its
  // own.
  WriteOptions(kQxAndVirtual);  // hardware chosen, no configuration yet
  TScriptedResponder boxes;
  TModalScript dialogs;
  {
    QElapsedTimer clock;
    dialogs.Expect<TLnz2SetupDlg>("first setup dialog", [&](TLnz2SetupDlg* d) {
      EXPECT_EQ(d->windowTitle(), "Define New controller");
      // The clock starts just after show(). The setup dialog must appear no sooner than 900 ms
      // later.
      EXPECT_GE(clock.elapsed(), 900) << "the setup comes about a second after the start";
      d->edDescr->selectAll();
      // Real keystrokes and clicks are used here instead of setters, so the dialog's own input
      // handling is exercised.
      TypeInto(d->edDescr, "Q1 doublet");
      QTest::mouseClick(d->pcConn->TabButton(connVirtual), Qt::LeftButton);
      EXPECT_EQ(d->pcConn->ActivePageIndex(), int(connVirtual));
      d->cbOption->setCurrentRow(0);
      // Space toggles the check state of the current item in the option list.
      QTest::keyClick(d->cbOption, Qt::Key_Space);
      EXPECT_EQ(d->cbOption->item(0)->text(), "Connect automatically on startup");
      EXPECT_EQ(d->cbOption->item(0)->checkState(), Qt::Checked);
      QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    TLnz2Main w({});
    w.show();
    clock.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !w.tmInit->isActive(); }, 5000));
    ASSERT_EQ(Captions(w), QStringList{"Q1 doublet"});
    EXPECT_TRUE(QFile::exists(ConfigPath()));

    // The log on, then a second controller that stays off at start.
    w.Createlogfile1->trigger();
    DefineVirtualController(dialogs, "Q2 triplet");
    w.acNew->trigger();
    boxes.Expect(kReallyLeave, mtConfirmation, mbOK | mbCancel, mrOk);
    // Exit asks the same leave question as closing the window. After OK the window is hidden.
    w.Exit1->trigger();
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_TRUE(Logged("Create controller: Q2 triplet"));
  EXPECT_TRUE(Logged("Q1 doublet window closed"));
  EXPECT_TRUE(Logged("Q2 triplet window closed"));
  // Lines written so far are counted, so the checks after the restart look only at what the second
  // start logs.
  const int linesBefore = static_cast<int>(LogLines().size());

  {
    TLnz2Main w({});
    w.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !w.tmInit->isActive(); }, 5000));
    ASSERT_EQ(Captions(w), (QStringList{"Q1 doublet", "Q2 triplet"}));
    TLnz2PsuWin* q1 = w.Controllers()[0];
    ASSERT_TRUE(q1->Engine);
    EXPECT_TRUE(q1->Engine->IsConnected(3));
    EXPECT_EQ(q1->bnConnect->text(), "Disconnect");
    EXPECT_FALSE(w.Controllers()[1]->Engine->IsConnected(3));
    ASSERT_NE(w.LogFile(), nullptr) << "the log was open when the program ended";

    // The restart must log one start line, one PSU1 LOCAL line and one connect line for Q1, and
    // nothing about Q2, which does not connect on startup.
    const QStringList restart = LogLines().mid(linesBefore);
    EXPECT_EQ(restart.filter(QRegularExpression(" started$")).size(), 1);
    EXPECT_EQ(restart.filter(QRegularExpression("  Q1 doublet: PSU1 LOCAL$")).size(), 1);
    EXPECT_EQ(restart.filter(QRegularExpression("  Connected to Q1 doublet$")).size(), 1);
    EXPECT_EQ(restart.filter("Q2 triplet").size(), 0) << "the second controller was not connected";
    boxes.Expect(kReallyLeave, mrOk);
    w.close();
  }
}

// The demo configuration holds four virtual controllers of three families. Each one connects at
// start, is shown whole and lies clear of the other windows, and the log is on.
TEST_F(ControllerCommands, TheDemoConfigurationStartsAConnectedVirtualControllerOfEachFamilyApart) {
  WriteOptions("[Options]\r\nPSU0=1\r\nPSU1=1\r\nPSU2=1\r\nVirtual=1\r\n");
  QDir().mkpath(Settings());
  ASSERT_TRUE(WriteDemoConfiguration(ConfigPath()));
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  ASSERT_EQ(Captions(*w), (QStringList{"Q1 doublet", "Q2 triplet", "Q3 Bruker doublet", "Q4 Heinzinger doublet"}));
  QList<QRect> places;
  // The expected families follow the caption order. places.size() grows by one per controller, so
  // it serves as the index.
  const uint32_t families[] = {ctQX405e, ctQX405e, ctBruker, ctHeinzinger};
  for (TLnz2PsuWin* c : w->Controllers()) {
    EXPECT_EQ(c->Definition.ConnectType, connVirtual);
    EXPECT_EQ(FamilyOf(c->Definition), families[places.size()]);
    ASSERT_TRUE(c->Engine);
    EXPECT_TRUE(c->Engine->IsConnected(3));
    places << w->SubWindowOf(c)->geometry();
    EXPECT_GE(places.last().width(), c->minimumSize().width()) << "the whole window shows";
  }
  ASSERT_NE(w->LogFile(), nullptr);
  places << w->SubWindowOf(w->LogFile())->geometry();
  // Every pair of windows, the log included, must not overlap.
  for (int i = 0; i < places.size(); ++i)
    for (int j = i + 1; j < places.size(); ++j) EXPECT_FALSE(places[i].intersects(places[j])) << i << " " << j;
  EXPECT_TRUE(w->CreateLogFile());
  EXPECT_TRUE(Logged("Connected to Q2 triplet"));
}

namespace {

TEST_F(ControllerCommands, ReconnectingLostLinksIsOnUntilTheOperatorTurnsItOffAndStaysOff) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  {
    auto w = Start();
    // A configuration without the key starts with reconnecting turned on.
    EXPECT_TRUE(w->acReconnect->isChecked()) << "on for a configuration that never mentioned it";
    // The main window installs this hook for the controller windows. Turning the action off must
    // change the hook's answer at once.
    ASSERT_TRUE(PsuWinHooks().ReconnectLostLinks);
    EXPECT_TRUE(PsuWinHooks().ReconnectLostLinks());
    w->acReconnect->trigger();
    EXPECT_FALSE(w->ReconnectLostLinks());
    EXPECT_FALSE(PsuWinHooks().ReconnectLostLinks()) << "the controller windows follow at once";
    // The new setting is written to the file immediately, so the next start reads it as off.
    EXPECT_EQ(StoredInt(ConfigPath(), "ReconnectLostLinks"), 0) << "kept at once";
  }
  auto w = Start();
  EXPECT_FALSE(w->acReconnect->isChecked());
  EXPECT_FALSE(w->ReconnectLostLinks());
}

TEST_F(ControllerCommands, TheWindowMenuListsTheOpenWindowsAndBringsTheChosenOneForward) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  DefineVirtualController(dialogs, "Q1 doublet");
  w->acNew->trigger();
  DefineVirtualController(dialogs, "Q2 triplet");
  w->acNew->trigger();
  // aboutToShow is emitted by hand so that the menu rebuilds its window list without being opened.
  Q_EMIT w->Window1->aboutToShow();
  QStringList texts;
  QAction* first = nullptr;
  for (QAction* a : w->Window1->actions()) {
    if (a->isSeparator()) continue;
    texts << a->text();
    if (a->text() == "&1 Q1 doublet") first = a;
  }
  EXPECT_EQ(texts, (QStringList{"&Tile", "&Cascade", "Wrap", "Trend", "&1 Q1 doublet", "&2 Q2 triplet"}));
  ASSERT_NE(first, nullptr);
  // Q2 was added last and is active, so Q1's entry is unchecked until it is chosen.
  EXPECT_FALSE(first->isChecked()) << "the window added last is the active one";
  first->trigger();
  EXPECT_EQ(w->MdiArea()->activeSubWindow(), w->SubWindowOf(w->Controllers()[0]));
  // Opened again, the list follows: the chosen window carries the check mark, once.
  Q_EMIT w->Window1->aboutToShow();
  int checked = 0;
  // After Q1 is brought forward, exactly one entry, Q1's, must carry the check mark.
  for (QAction* a : w->Window1->actions()) checked += a->isChecked() && a->text() == "&1 Q1 doublet";
  EXPECT_EQ(checked, 1);
}

// A SIGTERM closes the program the way Exit does, but without the leave question. It logs why it
// closed before each window's close line, and it saves the configuration.
TEST_F(ControllerCommands, StoppedByTheSystemItClosesLikeTheOperatorLeavingWithoutTheQuestion) {
  InstalledWithoutControllers();
  TScriptedResponder boxes;  // "Really leave" would fail the test
  TModalScript dialogs;
  auto w = Start();
  w->Createlogfile1->trigger();
  DefineVirtualController(dialogs, "Q1 doublet");
  w->acNew->trigger();
  TLnz2PsuWin* q1 = w->Controllers()[0];
  q1->bnConnect->click();
  ASSERT_TRUE(q1->Engine->IsConnected(3));
  // The configuration file is removed first, so a Count of 1 afterwards proves that the close
  // saved it again.
  QFile::remove(ConfigPath());
  {
    // The callback receives the signal's name, which ends up in the log as "SIGTERM". The closer
    // exists only for this block.
    TLnz2SignalCloser closer([&](const QString& Name) { w->CloseBySystem("stopped by the system (" + Name + ")"); });
    ::raise(SIGTERM);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !w->isVisible(); }, 5000));
  }
  EXPECT_EQ(q1->Engine, nullptr) << "the window's close handling ran";
  const QStringList lines = LogLines();
  int at = -1, closed = -1;
  for (int i = 0; i < lines.size(); ++i) {
    // The loop keeps the last matching index of each line, and these are compared for order below.
    if (lines[i].endsWith(w->windowTitle() + " closing: stopped by the system (SIGTERM)")) at = i;
    if (lines[i].endsWith("  Q1 doublet window closed")) closed = i;
  }
  EXPECT_GE(at, 0) << lines.join('\n').toStdString();
  EXPECT_GT(closed, at) << "why it closed comes first, then each window's close";
  EXPECT_EQ(StoredInt(ConfigPath(), "Controllers|Count"), 1) << "the configuration was saved";
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace

namespace {

// Against the supply simulator on the network: an edit of the name only keeps the controller
// connected (it is reconnected), and the window's caption follows at once.
TEST_F(ControllerCommands, AnEditOfTheNameOnlyReconnectsTheSupplyOnTheNetwork) {
  // Port 0 lets the system choose a free TCP port, and the test reads the port back through
  // Port().
  TE2eSim sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0"})) << sim.Log();
  InstalledWithoutControllers();
  TScriptedResponder boxes;
  TModalScript dialogs;
  auto w = Start();
  DefineVirtualController(dialogs, "Q1 doublet");
  w->acNew->trigger();
  TLnz2PsuWin* win = w->Controllers()[0];
  dialogs.Expect<TLnz2SetupDlg>("setup dialog", [&](TLnz2SetupDlg* d) {
    // Switching the virtual controller to Ethernet at the simulator's address makes the edit open
    // a new link.
    d->pcConn->SetActivePageIndex(connEthernet);
    d->edIP->setText("127.0.0.1");
    d->edPort->setText(QString::number(sim.Port()));
    d->Button1->click();
  });
  w->acEdit->trigger();  // a new link: connected by the edit itself
  ASSERT_TRUE(TE2eChild::Until([&] { return win->Engine->IsConnected(3); }, 5000)) << sim.Log();
  // The simulator must record this command once before the rename is tried.
  ASSERT_TRUE(sim.WaitCount("rx", "PWR 3276,3276,16000", 1, 5000)) << sim.Log();

  dialogs.Expect<TLnz2SetupDlg>("setup dialog", [&](TLnz2SetupDlg* d) {
    d->edDescr->setText("Q1 doublet east");
    d->Button1->click();
  });
  w->acEdit->trigger();
  EXPECT_EQ(win->windowTitle(), "Q1 doublet east");
  EXPECT_TRUE(win->Engine->IsConnected(3));
  EXPECT_EQ(win->bnConnect->text(), "Disconnect");
  // After the name-only edit the same command is received a second time, with exactly one
  // disconnect between the two. The controller was reconnected, not left as it was.
  EXPECT_TRUE(sim.WaitCount("rx", "PWR 3276,3276,16000", 2, 5000)) << sim.Log();
  EXPECT_EQ(sim.Count("disconnect", "", true), 1) << sim.Log();
  EXPECT_TRUE(boxes.Shown().empty());
  // The controller is disconnected before the simulator stops.
  win->DisconnectController();
  sim.Stop();
}

}  // namespace
