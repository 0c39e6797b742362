// The "Remote access" dialog: its entries, and an address the server could not take.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "common/scripted_responder.h"
#include "remote/ui/Lnz2_remotedlg.h"

TEST(RemoteAccessDialog, OkGivesTheEntriesAndRefusesAHostName) {
  TRemoteOptions start;
  // Default options: remote access off, loopback address, port 10000.
  TLnz2RemoteDlg d(nullptr, start, "Off: nothing listens.");
  EXPECT_FALSE(d.cbOn->isChecked());
  EXPECT_EQ(d.edAddress->text(), "127.0.0.1");
  EXPECT_EQ(d.edPort->value(), 10000);

  d.cbOn->setChecked(true);
  d.edAddress->setText("beamline-pc");
  {
    TScriptedResponder boxes;
    boxes.Expect("The address \"beamline-pc\" is not a numeric IP address (such as 127.0.0.1).", mtError, mbOK, mrOk);
    // The error box comes up and the dialog is not accepted.
    d.bnOk->click();
  }
  EXPECT_NE(d.result(), QDialog::Accepted) << "the dialog stays open";

  // Blanks around the address are trimmed before it is checked and handed back.
  d.edAddress->setText(" 10.0.0.7 ");
  d.edPort->setValue(20000);
  d.bnOk->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const TRemoteOptions o = d.Options();
  EXPECT_TRUE(o.Enabled);
  EXPECT_EQ(o.Address, "10.0.0.7");
  EXPECT_EQ(o.Port, 20000);
}
