// The controller setup dialog, driven through its controls as the operator would.
#include "setup/Lnz2_setupdlg.h"
#include "setup/Lnz2_setupctl.h"

#include "common/test_env.h"
#include "common/scripted_responder.h"
#include "setup/ui/setup_test_util.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// SettingsFolder points at the test profile, and the virtual connection page is offered only when
// asked for.
TSetupDlgOptions AllFamilies(bool virtualOption = false) {
  TSetupDlgOptions o;
  o.VirtualOption = virtualOption;
  o.SettingsFolder = TestProfileRoot();
  return o;
}

// Heinzinger is the family with a second serial link, so both port names are set.
TCtrlDef Heinzinger() {
  TCtrlDef d = NewControllerDefaults();
  d.CtrlType = ctHeinzinger;
  WriteText(d.COM1, "ttyUSB0");
  WriteText(d.COM2, "ttyUSB1");
  return d;
}

// A dialog on screen (offscreen platform) for the given definition.
struct TOpenDialog {
  TCtrlDef Caller;
  TCtrlDef Before;
  std::unique_ptr<TLnz2SetupDlg> Dlg;
  // Caller is what the dialog writes into on OK, and Before is a copy to compare against.
  explicit TOpenDialog(const TCtrlDef& d, const TSetupDlgOptions& o = AllFamilies()) : Caller(d), Before(d) {
    Dlg = std::make_unique<TLnz2SetupDlg>(nullptr, Caller, o);
    Dlg->setWindowTitle("Edit " + ReadText(d.LongDescr));
    Dlg->show();
  }
  // Compares the whole TCtrlDef byte by byte, so any write to the caller fails it, even to a field
  // the dialog does not show.
  bool CallerUntouched() const { return std::memcmp(&Caller, &Before, sizeof Caller) == 0; }
  // Button1 is OK; Button2, used in the cancel test, is Cancel.
  void Ok() { Dlg->Button1->click(); }
  bool Accepted() const { return Dlg->result() == QDialog::Accepted; }
};

// Uses isHidden, so a control counts as shown unless it was hidden itself, whatever its parents'
// visibility.
void ExpectShown(QWidget* w, bool shown, const char* what) { EXPECT_EQ(!w->isHidden(), shown) << what; }

}  // namespace

TEST(SetupDialog, IllegalCharactersInTheDescriptionKeepTheDialogOpen) {
  struct Case { QString descr; QString shown; };
  const Case cases[] = {
      {"Beam 1.2", "."}, {"Line A;", ";"}, {"a/b\\c", "/"}, {"back\\slash", "\\"}, {"Q<1>", "<"},
      {"Q>1", ">"}, {"what*", "*"}, {"x:y", ":"}, {"Why?", "?"}, {"A|B", "|"}, {"a,b.c", ","},
      // A character with no 8-bit form would be stored as another byte ("\u015C" as "\\").
      {QStringLiteral("Strahl \u015C"), QStringLiteral("\u015C")},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case, so a refused OK in one case does not carry over.
    TOpenDialog d(NewControllerDefaults());
    d.Dlg->edDescr->setText(c.descr);
    TScriptedResponder r;
    // The warning quotes the first illegal character in the text ("a,b.c" gives the comma) after a
    // colon and two blanks.
    r.Expect("Illegal character in description:  " + c.shown, mtWarning, mbOK, mrOk);
    d.Ok();
    EXPECT_FALSE(d.Accepted()) << c.descr.toStdString();
    EXPECT_TRUE(d.Dlg->isVisible());
    EXPECT_TRUE(d.CallerUntouched());
    EXPECT_EQ(d.Dlg->edDescr->text(), c.descr) << "the operator's input stays as typed";
  }
}

TEST(SetupDialog, NonStandardBaudRateIsAskedAbout) {
  TOpenDialog d(NewControllerDefaults());
  d.Dlg->edBaud->setText("14400");
  {
    TScriptedResponder r;
    // Answering No refuses the rate: the dialog stays open, and the working copy keeps the default
    // 9600.
    r.Expect("Non-standard baud rate. Continue??", mtWarning, mbYes | mbNo, mrNo);
    d.Ok();
  }
  EXPECT_FALSE(d.Accepted());
  EXPECT_TRUE(d.CallerUntouched());
  EXPECT_EQ(d.Dlg->Working().BaudRate[0], 9600) << "a refused check stores nothing";
  {
    TScriptedResponder r;
    r.Expect("Non-standard baud rate. Continue??", mtWarning, mbYes | mbNo, mrYes);
    // The same dialog, OK again; this time the answer is Yes and 14400 is taken.
    d.Ok();
  }
  EXPECT_TRUE(d.Accepted());
  EXPECT_EQ(d.Caller.BaudRate[0], 14400);
}

TEST(SetupDialog, HeinzingerTakesBothRatesAfterOneQuestion) {
  TOpenDialog d(Heinzinger());
  d.Dlg->edBaud->setText("14400");
  d.Dlg->edBaud2->setText("19200");
  d.Dlg->edCOM2->SetText("ttyUSB7");
  TScriptedResponder r;
  // Only one question is expected for the two rates.
  r.Expect("Non-standard baud rate. Continue??", mtWarning, mbYes | mbNo, mrYes);
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(d.Caller.BaudRate[0], 14400);
  EXPECT_EQ(d.Caller.BaudRate[1], 19200);
  EXPECT_EQ(ReadText(d.Caller.COM2), "ttyUSB7");
}

TEST(SetupDialog, OtherFamiliesIgnoreTheHiddenSecondLink) {
  TCtrlDef def = NewControllerDefaults();
  def.BaudRate[1] = 14400;  // not standard, but not taken from a hidden field
  WriteText(def.COM2, "COM9");
  TOpenDialog d(def);
  // The second port is edited while hidden; for a non-Heinzinger family, OK keeps the stored COM2
  // and the non-standard second rate, and asks nothing about them.
  d.Dlg->edCOM2->SetText("changed");
  TScriptedResponder noBoxes;
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(d.Caller.BaudRate[1], 14400);
  EXPECT_EQ(ReadText(d.Caller.COM2), "COM9");
}

TEST(SetupDialog, ZeroRefreshTimesShowAndStoreTheirDefaults) {
  TCtrlDef def = NewControllerDefaults();
  def.PollDelay[0] = 0;
  def.PollDelay[1] = 0;
  TOpenDialog d(def);
  // A stored 0 is shown as its default, 500 for the first refresh time and 10000 for the second,
  // and OK stores those defaults instead of 0.
  EXPECT_EQ(d.Dlg->edRefresh1->text(), "500");
  EXPECT_EQ(d.Dlg->edRefresh2->text(), "10000");
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(d.Caller.PollDelay[0], 500);
  EXPECT_EQ(d.Caller.PollDelay[1], 10000);
}

TEST(SetupDialog, ThreadPollingIsShownButCannotBeChosen) {
  TCtrlDef def = NewControllerDefaults();
  def.PollingMode = pmThread;
  TOpenDialog d(def);
  // Row 3 of the options list is thread polling: ticked for a pmThread definition, but neither
  // enabled nor checkable.
  QListWidgetItem* item = d.Dlg->cbOption->item(3);
  EXPECT_EQ(item->text(), "Poll in thread ");
  EXPECT_EQ(item->checkState(), Qt::Checked);
  EXPECT_FALSE(item->flags() & Qt::ItemIsEnabled);
  EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable);
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  // OK stores pmTimer even though the definition came in as pmThread.
  EXPECT_EQ(d.Caller.PollingMode, pmTimer);
}

TEST(SetupDialog, OptionsAndFieldsReachTheCallerOnlyOnOk) {
  TCtrlDef def = NewControllerDefaults();
  WriteText(def.ShortDescr, "kept");
  def.MeV = 4.5;
  def.ionA = 7.0;
  def.ionQ = 2.0;
  def.ControlStyle = 1;
  def.RS232Mode = rmBackground;
  def.CtrlType = ctQX405e | 0x40000u;  // bits above the flag travel unchanged
  WriteFN(def, "/setups/a.ps2");
  TOpenDialog d(def);
  d.Dlg->edDescr->setText("Beamline C");
  d.Dlg->edPS1->setText("QH");
  d.Dlg->edPS2->setText("QV");
  d.Dlg->edCOM->SetText("ttyACM0");
  d.Dlg->edBaud->setText("38400");
  d.Dlg->edDelay->setText("75");
  d.Dlg->edImin->setText("-1.5");
  d.Dlg->edImax->setText("40.25");
  d.Dlg->eddwMin->setText("10");
  d.Dlg->eddwMax->setText("4000000000");
  d.Dlg->edSl0->setText("2.5");
  d.Dlg->edRefresh1->setText("250");
  d.Dlg->edRefresh2->setText("3000");
  // The checks after OK show the mapping of option rows 0, 1 and 2 to ConnectOnStartup,
  // ZeroBeforeDisconnect and AstigIsAmps.
  d.Dlg->cbOption->item(0)->setCheckState(Qt::Checked);
  d.Dlg->cbOption->item(1)->setCheckState(Qt::Unchecked);
  d.Dlg->cbOption->item(2)->setCheckState(Qt::Checked);
  d.Dlg->pcConn->TabButton(connEthernet)->click();
  d.Dlg->edIP->setText("10.0.0.9");
  d.Dlg->edPort->setText("4001");
  // Nothing reaches the caller while fields are being edited.
  EXPECT_TRUE(d.CallerUntouched());

  d.Ok();
  ASSERT_TRUE(d.Accepted());
  const TCtrlDef& c = d.Caller;
  EXPECT_EQ(ReadText(c.LongDescr), "Beamline C");
  EXPECT_EQ(ReadText(c.PSU1Name), "QH");
  EXPECT_EQ(ReadText(c.PSU2Name), "QV");
  EXPECT_EQ(ReadText(c.COM1), "ttyACM0");
  EXPECT_EQ(c.BaudRate[0], 38400);
  EXPECT_EQ(c.ReadDelay, 75);
  EXPECT_EQ(c.iMin, -1.5);
  EXPECT_EQ(c.iMax, 40.25);
  EXPECT_EQ(c.dwMin, 10u);
  EXPECT_EQ(c.dwMax, 4000000000u);
  EXPECT_EQ(c.SlewRate, 2.5);
  EXPECT_EQ(c.PollDelay[0], 250);
  EXPECT_EQ(c.PollDelay[1], 3000);
  EXPECT_TRUE(c.ConnectOnStartup);
  EXPECT_FALSE(c.ZeroBeforeDisconnect);
  EXPECT_TRUE(c.AstigIsAmps);
  EXPECT_EQ(c.ConnectType, connEthernet);
  EXPECT_EQ(ReadText(c.IP), "10.0.0.9");
  EXPECT_EQ(c.IPPort, 4001);
  // The bit 0x40000 set before the dialog opened is still there after OK.
  EXPECT_EQ(c.CtrlType, 0x40000u);
  // What the dialog does not show stays as it was.
  EXPECT_EQ(ReadText(c.ShortDescr), "kept");
  EXPECT_EQ(c.MeV, 4.5);
  EXPECT_EQ(c.ionA, 7.0);
  EXPECT_EQ(c.ionQ, 2.0);
  EXPECT_EQ(c.ControlStyle, 1);
  EXPECT_EQ(c.RS232Mode, rmBackground);
  EXPECT_EQ(ReadFN(c), "/setups/a.ps2");
}

TEST(SetupDialog, CancelAndTheCloseBoxLeaveTheCallerAlone) {
  for (bool closeBox : {false, true}) {
    TOpenDialog d(NewControllerDefaults());
    d.Dlg->edDescr->setText("Changed");
    // Switching family counts as an edit too, and neither Cancel nor the close box may write it
    // back.
    d.Dlg->pcType->TabButton(ctBruker)->click();
    if (closeBox) d.Dlg->close();
    else d.Dlg->Button2->click();
    EXPECT_EQ(d.Dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(d.CallerUntouched());
  }
}

TEST(SetupDialog, EachFamilyShowsItsOwnControls) {
  struct Row { int family; bool reg, slew, vlim, current, secondLink; };
  const Row rows[] = {{ctQX405e, true, true, false, false, false},
                      {ctBruker, false, true, false, false, false},
                      {ctHeinzinger, false, false, true, true, true}};
  TOpenDialog d(NewControllerDefaults());
  // The top of the register limits is read while QX405e shows them, for the Heinzinger layout
  // check at the end.
  const int regTop = d.Dlg->gbReg->y();
  for (const Row& r : rows) {
    d.Dlg->pcType->TabButton(r.family)->click();
    // Processes pending events, so the family switch has taken effect before visibility is read.
    QApplication::processEvents();
    SCOPED_TRACE(r.family);
    EXPECT_EQ(d.Dlg->pcType->ActivePageIndex(), r.family);
    ExpectShown(d.Dlg->gbReg, r.reg, "Register limits");
    ExpectShown(d.Dlg->gbSlew, r.slew, "Slew rate");
    ExpectShown(d.Dlg->gbVlim, r.vlim, "Voltage limit");
    ExpectShown(d.Dlg->rgCurrent, r.current, "Displayed current");
    ExpectShown(d.Dlg->edCOM2, r.secondLink, "second port");
    ExpectShown(d.Dlg->edBaud2, r.secondLink, "second rate");
    ExpectShown(d.Dlg->lbP1, r.secondLink, "PSU1 label");
    ExpectShown(d.Dlg->lbP2, r.secondLink, "PSU2 label");
    // Receive mode and the test button stay hidden for every family; the test button appears only
    // once TestConnection is set, as a later test shows.
    ExpectShown(d.Dlg->rgListen, false, "Receive mode");
    ExpectShown(d.Dlg->bnTest, false, "no connection test yet");
  }
  // Heinzinger: the voltage limit takes the register limits' place, the displayed current sits
  // 5 pixels below it.
  EXPECT_EQ(d.Dlg->gbVlim->y(), regTop);
  // For example, gbVlim at y = regTop with height h puts rgCurrent at regTop + h + 5.
  EXPECT_EQ(d.Dlg->rgCurrent->y(), d.Dlg->gbVlim->y() + d.Dlg->gbVlim->height() + 5);
  EXPECT_EQ(d.Dlg->rgCurrent->Item(1)->text(), "True");
}

TEST(SetupDialog, HeinzingerHidesTheNetworkTabAndMovesToTheSerialPage) {
  TCtrlDef def = NewControllerDefaults();
  def.ConnectType = connEthernet;
  TOpenDialog d(def);
  EXPECT_EQ(d.Dlg->pcConn->ActivePageIndex(), int(connEthernet));
  d.Dlg->pcType->TabButton(ctHeinzinger)->click();
  EXPECT_FALSE(d.Dlg->pcConn->TabVisible(connEthernet));
  // The serial page becomes active because the network tab is hidden; switching back to QX405e
  // shows the tab again but leaves the serial page active.
  EXPECT_EQ(d.Dlg->pcConn->ActivePageIndex(), int(connSerial));
  d.Dlg->pcType->TabButton(ctQX405e)->click();
  EXPECT_TRUE(d.Dlg->pcConn->TabVisible(connEthernet));
  EXPECT_EQ(d.Dlg->pcConn->ActivePageIndex(), int(connSerial));
  // The operator can still pick any shown connection page.
  d.Dlg->pcConn->TabButton(connEthernet)->click();
  EXPECT_EQ(d.Dlg->pcConn->ActivePageIndex(), int(connEthernet));
}

TEST(SetupDialog, AVirtualHeinzingerControllerStaysVirtual) {
  TCtrlDef def = Heinzinger();
  def.ConnectType = connVirtual;
  TOpenDialog d(def, AllFamilies(true));
  // With the virtual page offered, a virtual Heinzinger definition opens on it, and OK keeps
  // connVirtual even though Heinzinger hides the network page.
  EXPECT_EQ(d.Dlg->pcConn->ActivePageIndex(), int(connVirtual));
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(d.Caller.ConnectType, connVirtual);
}

TEST(SetupDialog, OnlyEnabledFamiliesAndTheVirtualOptionAreOffered) {
  TSetupDlgOptions o = AllFamilies(false);
  o.FamilyEnabled[ctQX405e] = false;
  o.FamilyEnabled[ctBruker] = true;
  o.FamilyEnabled[ctHeinzinger] = false;
  TOpenDialog d(NewControllerDefaults(), o);
  EXPECT_FALSE(d.Dlg->pcType->TabVisible(ctQX405e));
  EXPECT_TRUE(d.Dlg->pcType->TabVisible(ctBruker));
  EXPECT_FALSE(d.Dlg->pcType->TabVisible(ctHeinzinger));
  // Virtual is off in these options, so its tab is hidden, yet the page and its label still exist.
  EXPECT_FALSE(d.Dlg->pcConn->TabVisible(connVirtual));
  EXPECT_EQ(d.Dlg->pcConn->Page(connVirtual)->findChild<QLabel*>("Label12")->text(), "Virtual hardware for testing");
  // A definition of a family that is not enabled keeps its page and its family.
  EXPECT_EQ(d.Dlg->pcType->ActivePageIndex(), int(ctQX405e));
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  // The family stays QX405e although that family is not enabled.
  EXPECT_EQ(FamilyOf(d.Caller), uint32_t(ctQX405e));

  TOpenDialog v(NewControllerDefaults(), AllFamilies(true));
  EXPECT_TRUE(v.Dlg->pcConn->TabVisible(connVirtual));
  v.Dlg->pcConn->TabButton(connVirtual)->click();
  v.Ok();
  EXPECT_EQ(v.Caller.ConnectType, connVirtual);
}

TEST(SetupDialog, DisplayedCurrentSetsTheFlagBitOnly) {
  TCtrlDef def = Heinzinger();
  // The top bit set here must survive; the expected 0x80010002 is this value with the
  // displayed-current flag added.
  def.CtrlType |= 0x80000000u;
  TOpenDialog d(def);
  EXPECT_EQ(d.Dlg->rgCurrent->ItemIndex(), 0);
  d.Dlg->rgCurrent->Item(1)->click();
  d.Dlg->edVlim->setText("12");  // above its limit of 10
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(d.Caller.CtrlType, 0x80010002u);
  // The 12 typed is brought down to the limit of 10.0 instead of being refused.
  EXPECT_EQ(d.Caller.VoltLimit, 10.0);
}

TEST(SetupDialog, TextsKeepToTheirRoomAndTypedCharactersMustHaveAnEightBitForm) {
  TOpenDialog d(NewControllerDefaults());
  d.Dlg->edDescr->clear();
  TypeInto(d.Dlg->edDescr, QString(300, 'D'));
  // Typing stops at 255 characters, the room of LongDescr.
  EXPECT_EQ(d.Dlg->edDescr->text().size(), 255);
  d.Dlg->edPS1->clear();
  TypeInto(d.Dlg->edPS1, QString(40, 'P'));
  d.Dlg->edIP->clear();
  TypeInto(d.Dlg->edIP, QString(40, '1'));
  d.Dlg->edCOM->SetText(QString());
  TypeInto(d.Dlg->edCOM->lineEdit(), QString(20, 'c'));
  d.Dlg->edPS2->clear();
  TypeInto(d.Dlg->edPS2, QStringLiteral("Q\u015C\u00e9"));
  EXPECT_EQ(d.Dlg->edPS2->text(), QStringLiteral("Q\u00e9"));
  // A port name is never cut while typed: one too long for its field is refused with the reason.
  EXPECT_EQ(d.Dlg->edCOM->Text(), QString(20, 'c'));
  {
    TScriptedResponder r;
    // The port name is not cut while typed; OK refuses its 20 characters with the 15-character
    // limit named.
    r.Expect("The port name " + QString(20, 'c') + " is longer than 15 characters: give the adapter a short name (see the README)",
             mtWarning, mbOK, mrOk);
    d.Ok();
  }
  EXPECT_FALSE(d.Accepted());
  // A name of 15 characters fits exactly.
  d.Dlg->edCOM->SetText(QString(15, 'c'));
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  // strlen on the stored fields gives 255, 31, 31 and 15, the number of characters each field
  // keeps.
  EXPECT_EQ(std::strlen(d.Caller.LongDescr), 255u);
  EXPECT_EQ(std::strlen(d.Caller.PSU1Name), 31u);
  EXPECT_EQ(std::strlen(d.Caller.IP), 31u);
  EXPECT_EQ(std::strlen(d.Caller.COM1), 15u);
  EXPECT_EQ(ReadText(d.Caller.PSU2Name), QStringLiteral("Q\u00e9"));
}

TEST(SetupDialog, NumericFieldsTakeNumbersOnlyWithinTheirLimits) {
  TOpenDialog d(NewControllerDefaults());
  d.Dlg->edBaud->clear();
  TypeInto(d.Dlg->edBaud, "9a6-0.0");
  // Only digits get through: "9a6-0.0" leaves "9600".
  EXPECT_EQ(d.Dlg->edBaud->text(), "9600");
  d.Dlg->edSl0->clear();
  TypeInto(d.Dlg->edSl0, "7.5");
  // editingFinished is emitted by hand, as leaving the field would do, and the field then corrects
  // 7.5 to 5.001, which OK stores.
  d.Dlg->edSl0->editingFinished();
  EXPECT_EQ(d.Dlg->edSl0->text(), "5.001");
  // setText bypasses typing, so 70000 reaches OK, which stores 65535.
  d.Dlg->edPort->setText("70000");
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(d.Caller.SlewRate, 5.001);
  EXPECT_EQ(d.Caller.IPPort, 65535);
}

TEST(SetupDialog, ValuesLeftAloneKeepAllTheirDigits) {
  TCtrlDef def = NewControllerDefaults();
  def.iMax = 99.99849;
  def.SlewRate = 0.0004;
  TOpenDialog d(def);
  // Values are shown with three decimals: 99.99849 as 99.998 and 0.0004 as 0.000.
  EXPECT_EQ(d.Dlg->edImax->text(), "99.998");
  EXPECT_EQ(d.Dlg->edSl0->text(), "0.000");
  d.Dlg->edImin->setText("0.5");
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  // Fields left unedited store the full original value, not the rounded text; only edImin, which
  // was changed, takes its new text.
  EXPECT_EQ(d.Caller.iMax, 99.99849);
  EXPECT_EQ(d.Caller.SlewRate, 0.0004);
  EXPECT_EQ(d.Caller.iMin, 0.5);
}

TEST(SetupDialog, PortFieldsOfferThePortsPresentAndTakeAnyName) {
  TOpenDialog d(Heinzinger());
  // The list holds the ports the system reports, so its length depends on the machine running the
  // test.
  EXPECT_EQ(d.Dlg->edCOM->count(), QSerialPortInfo::availablePorts().size());
  EXPECT_EQ(d.Dlg->edCOM->Text(), "ttyUSB0");
  d.Dlg->edCOM->SetText(QString());
  // Any name can be typed, even one that is not in the list.
  TypeInto(d.Dlg->edCOM->lineEdit(), "/dev/pts/7");
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(ReadText(d.Caller.COM1), "/dev/pts/7");
  EXPECT_EQ(ReadText(d.Caller.COM2), "ttyUSB1");
}

TEST(SetupDialog, ConnectionTestButtonsAppearOnceATestIsProvided) {
  int calls = 0;
  int link = -1;
  TSetupDlgOptions o = AllFamilies();
  // The callback gets the dialog as owner, the link index and the working copy, which already
  // holds the unconfirmed 4800 typed into the second rate.
  o.TestConnection = [&](QWidget* owner, int l, TCtrlDef& working) {
    ++calls;
    link = l;
    EXPECT_NE(owner, nullptr);
    EXPECT_EQ(working.BaudRate[1], 4800);
  };
  TCtrlDef caller = Heinzinger();
  const TCtrlDef before = caller;
  TLnz2SetupDlg dlg(nullptr, caller, o);
  EXPECT_FALSE(dlg.bnTest->isHidden());
  EXPECT_FALSE(dlg.bnTest2->isHidden());
  EXPECT_EQ(dlg.bnTest->text(), "Test ttyUSB0");
  EXPECT_EQ(dlg.bnTest2->text(), "Test ttyUSB1");
  dlg.edBaud2->setText("4800");
  dlg.bnTest2->click();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(link, 1);
  // Testing a link changes only the working copy, never the caller.
  EXPECT_EQ(std::memcmp(&caller, &before, sizeof caller), 0);
  dlg.pcType->TabButton(ctBruker)->click();
  // For a family with one link, the button's text is generic and the second button is hidden.
  EXPECT_EQ(dlg.bnTest->text(), "Test connection");
  EXPECT_TRUE(dlg.bnTest2->isHidden());
}

TEST(SetupDialog, NonsenseIsRefusedWithItsReasonAndNothingIsStored) {
  struct Case {
    const char* what;
    std::function<void(TLnz2SetupDlg&)> edit;
    QString message;
  };
  // The address and port cases select the network connection first, so their fields are in use
  // when OK is pressed.
  auto network = [](TLnz2SetupDlg& g) { g.pcConn->TabButton(connEthernet)->click(); };
  // Min equal to Max is refused as well as Min above it, so Min must be strictly below Max.
  const Case cases[] = {
      {"Min equal to Max", [](TLnz2SetupDlg& g) { g.edImin->setText("10"); g.edImax->setText("10"); },
       "The current limit Min must be below Max"},
      {"Min above Max", [](TLnz2SetupDlg& g) { g.edImin->setText("20"); g.edImax->setText("10"); },
       "The current limit Min must be below Max"},
      {"registers reversed", [](TLnz2SetupDlg& g) { g.eddwMin->setText("65535"); g.eddwMax->setText("0"); },
       "The register limit Digital min must be below Digital max"},
      {"slew rate of 9", [](TLnz2SetupDlg& g) { g.edSl0->setText("9"); }, "The slew rate must not be above 5 A/sec"},
      {"by-id port name", [](TLnz2SetupDlg& g) { g.edCOM->SetText("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"); },
       "The port name /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 is longer than 15 characters: give the adapter a "
       "short name (see the README)"},
      {"address with 300", [&](TLnz2SetupDlg& g) { network(g); g.edIP->setText("192.168.1.300"); },
       "The IP address 192.168.1.300 is neither an address like 192.168.0.10 nor a host name"},
      {"address with blanks", [&](TLnz2SetupDlg& g) { network(g); g.edIP->setText("my host"); },
       "The IP address my host is neither an address like 192.168.0.10 nor a host name"},
      {"three numbers", [&](TLnz2SetupDlg& g) { network(g); g.edIP->setText("10.0.1"); },
       "The IP address 10.0.1 is neither an address like 192.168.0.10 nor a host name"},
      {"port 0", [&](TLnz2SetupDlg& g) { network(g); g.edPort->setText("0"); }, "The port number must be between 1 and 65535"},
  };
  for (const Case& c : cases) {
    TOpenDialog d(NewControllerDefaults());
    c.edit(*d.Dlg);
    TScriptedResponder r;
    r.Expect(c.message, mtWarning, mbOK, mrOk);
    d.Ok();
    EXPECT_FALSE(d.Accepted()) << c.what;
    // Each refusal leaves the caller's definition byte for byte as it was.
    EXPECT_TRUE(d.CallerUntouched()) << c.what;
  }
}

TEST(SetupDialog, HostNamesShortPortNamesAndTheSlewLimitItselfAreTaken) {
  for (const char* host : {"psu-q1", "lab.example.org", "10.0.0.255"}) {
    TOpenDialog d(NewControllerDefaults());
    d.Dlg->pcConn->TabButton(connEthernet)->click();
    d.Dlg->edIP->setText(host);
    TScriptedResponder noBoxes;
    d.Ok();
    ASSERT_TRUE(d.Accepted()) << host;
    EXPECT_EQ(ReadText(d.Caller.IP), host);
  }
  TOpenDialog d(NewControllerDefaults());
  d.Dlg->edCOM->SetText("/dev/lenzo-q1");
  // Exactly 5 is accepted: the limit itself passes, and only values above it are refused.
  d.Dlg->edSl0->setText("5");
  TScriptedResponder noBoxes;
  d.Ok();
  ASSERT_TRUE(d.Accepted());
  EXPECT_EQ(ReadText(d.Caller.COM1), "/dev/lenzo-q1");
  EXPECT_EQ(d.Caller.SlewRate, 5.0);
}
