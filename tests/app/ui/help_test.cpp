// Help in the running program: F1 in every window opens that window's own page, and every help
// context the program uses has a page an operator can read.
#include "app/Lnz2_democonfig.h"
#include "app/Lnz2_main.h"
#include "app/Lnz2_selpsu.h"
#include "remote/ui/Lnz2_remotedlg.h"

#include "app_fixture.h"
#include "common/scripted_responder.h"
#include "modal_script.h"
#include "setup/Lnz2_psulistsel.h"
#include "setup/Lnz2_setupdlg.h"
#include "support/Vqs_sysutil.h"
#include "support/ui/Vqs_helpview.h"
#include "support/ui/Vqs_logfile.h"
#include "control/Lnz2_psuctrl.h"
#include "links/ui/Lnz2_respwin.h"
#include "links/ui/Lnz2_testconn.h"
#include "stored/ui/Lnz2_mem.h"
#include "stored/ui/Lnz2_pad.h"
#include "window/Lnz2_psuwin.h"
#include "window/Lnz2_psutrend.h"
#include "window/Lnz2_rescale.h"
#include "trend/ui/Lnz2_trendwin.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace {

// Every help context the program's windows and menu entries use.
const struct {
  int Context;
  const char* Where;
} kContexts[] = {
    {TLnz2Main::HelpContext, "main window"},
    {TLnz2Main::WhatsNewHelpContext, "What's new"},
    {TLnz2SetupDlg::HelpContext, "controller setup dialog"},
    {TLnz2PsuWin::HelpContext, "controller window"},
    {130, "connection test terminal"},
    {140, "scratchpad"},
    {150, "memory dialog"},
    {160, "response window"},
    {TLnz2Rescale::HelpContext, "beam rescale dialog"},
    {TLnz2TrendWin::HelpContext, "trend window"},
    {TLnz2SelPsu::HelpContext, "hardware options dialog"},
    {TLnz2RemoteDlg::HelpContext, "remote access dialog"},
};

// The page the help window shows ("" when none is open).
QString PageShown() {
  const TVqsHelpViewer* v = CurrentHelpViewer();
  return v ? v->source().toString() : QString();
}
QString PageOf(int Context) { return "qrc" + HelpTopicPath(Context); }

// F1 where the keyboard focus is inside Window (or on Window itself); the page it opened.
QString PressF1In(QWidget* Window) {
  CloseHelpViewer();
  // The key goes to the active window, as it does for the operator.
  Window->window()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Window->window(), 2000));
  QWidget* target = Window->focusWidget() ? Window->focusWidget() : Window;
  QTest::keyClick(target, Qt::Key_F1);
  return PageShown();
}

QString PageText(int Context) {
  QFile f(HelpTopicPath(Context));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class HelpInTheProgram : public TFreshProfile {
 protected:
  void SetUp() override {
    TFreshProfile::SetUp();
    InstallHelpViewer();
  }
  void TearDown() override {
    CloseHelpViewer();
    SetHelpViewer({});
    TFreshProfile::TearDown();
  }
};

}  // namespace

TEST_F(HelpInTheProgram, F1InEachWindowOpensThatWindowsOwnPage) {
  // A new installation with the demo controllers: the hardware options come first.
  QDir().mkpath(Settings());
  ASSERT_TRUE(WriteDemoConfiguration(ConfigPath()));
  TScriptedResponder boxes;
  TModalScript dialogs;
  dialogs.Expect<TLnz2SelPsu>("hardware options", [](TLnz2SelPsu* d) {
    EXPECT_EQ(PressF1In(d), PageOf(200));
    d->clb->item(0)->setCheckState(Qt::Checked);
    d->cbVirt->setChecked(true);
    d->bnOk->click();
  });
  auto w = std::make_unique<TLnz2Main>(QStringList{});
  w->show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !w->tmInit->isActive(); }, 5000));
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  ASSERT_GE(w->Controllers().size(), 2);
  ASSERT_NE(w->LogFile(), nullptr);

  TLnz2PsuWin* first = w->Controllers()[0];
  TLnz2PsuWin* second = w->Controllers()[1];
  const struct {
    QWidget* Focus;
    int Context;
    const char* Where;
  } inside[] = {
      {w->MdiArea(), 20, "the frame's empty area"},
      {first->bnConnect, 120, "a controller window's Connect button"},
      {second->tbControl, 120, "another controller window's Control track bar"},
      {first->cbDiag, 120, "a controller window's Diagnostics box"},
      {w->LogFile(), 20, "the operation log window, which has no page of its own"},
  };
  for (const auto& c : inside) {
    SCOPED_TRACE(c.Where);
    for (QWidget* p = c.Focus; p; p = p->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) {
        w->MdiArea()->setActiveSubWindow(sub);
        break;
      }
    c.Focus->setFocus();
    EXPECT_EQ(PressF1In(c.Focus), PageOf(c.Context));
  }
  // The trend window, a window of its own beside its controller window.
  first->bnTrendClick();
  ASSERT_NE(first->Trend->Window(), nullptr);
  EXPECT_EQ(PressF1In(first->Trend->Window()), PageOf(190));

  // The windows a connected controller opens beside it: scratchpad, response window, memory.
  ASSERT_TRUE(first->Engine && first->Engine->IsConnected(3));
  first->Refresh();
  ASSERT_TRUE(first->Scratchpad && first->Scratchpad->PadWidget());
  first->Scratchpad->PadWidget()->show();  // as its button shows it
  EXPECT_EQ(PressF1In(first->Scratchpad->PadWidget()), PageOf(TLnz2Pad::HelpContext));
  first->cbDiag->setChecked(true);
  first->Refresh();
  ASSERT_TRUE(first->ResponseWindow && first->ResponseWindow->ResponseWidget());
  EXPECT_EQ(PressF1In(first->ResponseWindow->ResponseWidget()), PageOf(TLnz2RespWin::HelpContext));
  first->cbDiag->setChecked(false);
  first->Refresh();
  ASSERT_TRUE(first->MemoryDialog);
  dialogs.Expect<TLnz2Mem>("memory dialog", [](TLnz2Mem* d) {
    EXPECT_EQ(PressF1In(d), PageOf(TLnz2Mem::HelpContext));
    d->reject();
  });
  first->MemoryDialog->ExecModal();
  {
    // The connection test terminal, on the definition of a virtual controller.
    TLnz2TestConn terminal(w.get(), 1, first->Definition);
    terminal.show();
    EXPECT_EQ(PressF1In(&terminal), PageOf(TLnz2TestConn::HelpContext));
  }
  // "Remote access…" in the File menu.
  dialogs.Expect<TLnz2RemoteDlg>("remote access dialog", [](TLnz2RemoteDlg* d) {
    EXPECT_EQ(PressF1In(d), PageOf(TLnz2RemoteDlg::HelpContext));
    d->reject();
  });
  w->acRemote->trigger();

  // The page stays the one asked for last, however many were asked for.
  const QWidgetList tops = QApplication::topLevelWidgets();
  EXPECT_EQ(std::count_if(tops.begin(), tops.end(), [](QWidget* t) { return qobject_cast<TVqsHelpViewer*>(t) != nullptr; }),
            1);

  // Dialogs opened from the frame and from a controller window.
  dialogs.Expect<TLnz2SetupDlg>("setup dialog", [](TLnz2SetupDlg* d) {
    EXPECT_EQ(PressF1In(d), PageOf(110));
    d->reject();
  });
  w->acNew->trigger();
  dialogs.Expect<TLnz2Rescale>("rescale dialog", [](TLnz2Rescale* d) {
    EXPECT_EQ(PressF1In(d), PageOf(170));
    d->reject();
  });
  first->bnRescaleClick();
  EXPECT_EQ(dialogs.Pending(), 0);

  // The Help menu.
  CloseHelpViewer();
  w->Index1->trigger();
  EXPECT_EQ(PageShown(), PageOf(20));
  w->Whatsnew1->trigger();
  EXPECT_EQ(PageShown(), PageOf(180));

  boxes.Expect("Really leave LENZO_20?", mrOk);
  w->close();
}

TEST_F(HelpInTheProgram, EveryContextTheProgramUsesHasAPageForTheOperator) {
  const QString contents = PageText(0);
  ASSERT_FALSE(contents.isEmpty());
  for (const auto& c : kContexts) {
    SCOPED_TRACE(c.Where);
    const QString page = PageText(c.Context);
    ASSERT_FALSE(page.isEmpty()) << "no page for context " << c.Context;
    QTextDocument doc;
    doc.setHtml(page);
    EXPECT_FALSE(doc.metaInformation(QTextDocument::DocumentTitle).isEmpty());
    EXPECT_GT(doc.toPlainText().size(), 600) << "a page that explains the window";
    EXPECT_TRUE(contents.contains(QString("href=\"%1.html\"").arg(c.Context))) << "listed in the contents";
  }
  // Every link between pages leads somewhere.
  const QRegularExpression link("href=\"([^\":#]+\\.html)");
  for (const QString& file : QDir(":/help").entryList({"*.html"})) {
    QFile f(":/help/" + file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = link.globalMatch(text); m.hasNext();) {
      const QString target = m.next().captured(1);
      EXPECT_TRUE(QFile::exists(":/help/" + target)) << file.toStdString() << " links to " << target.toStdString();
    }
  }
}
