/*
 * Checks the controller definition record: the values a new controller starts from, zero bytes at
 * chosen offsets of the record, how texts are stored in and read back from fixed-size fields, and
 * how the family is taken from the type code.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "control/Lnz2_ctrldef.h"

TEST(ControllerDefinition, NewControllerStartsFromZerosWithItsDefaults) {
  const TCtrlDef d = NewControllerDefaults();
  EXPECT_EQ(ReadText(d.LongDescr), "New controller");
  EXPECT_EQ(ReadText(d.PSU1Name), ">> PSU1 <<");
  EXPECT_EQ(ReadText(d.PSU2Name), ">> PSU2 <<");
  EXPECT_EQ(ReadText(d.COM1), "COM1");
  EXPECT_EQ(ReadText(d.COM2), "COM2");
  EXPECT_EQ(d.BaudRate[0], 9600);
  EXPECT_EQ(d.IPPort, 9100);
  EXPECT_TRUE(ReadText(d.IP).startsWith("192.168."));
  EXPECT_EQ(d.SlewRate, 5.0);
  EXPECT_EQ(d.iMax, 99.998);
  EXPECT_EQ(d.dwMax, 65535u);
  EXPECT_EQ(d.ReadDelay, 100);
  EXPECT_EQ(d.PollDelay[0], 500);
  EXPECT_EQ(d.PollDelay[1], 5000);
  EXPECT_EQ(d.MeV, 3.0);
  EXPECT_TRUE(d.ZeroBeforeDisconnect);
  EXPECT_EQ(d.PollingMode, pmThread);
  // Padding and unused fields are zero, so a saved setup file is reproducible.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&d);
  // These offsets depend on the record's layout, so any change to its fields changes which bytes
  // this list has to name.
  for (int off : {948, 949, 950, 951, 989, 990, 991, 1033, 1041, 1044, 1047}) EXPECT_EQ(bytes[off], 0) << off;
  EXPECT_EQ(ReadText(d.ShortDescr), "");
  EXPECT_EQ(ReadFN(d), "");
}

TEST(ControllerDefinition, DisplayNameIsTheFirst32Characters) {
  TCtrlDef d = NewControllerDefaults();
  WriteText(d.LongDescr, "Quadrupole doublet beam line 3 (target room)");
  // The first text is exactly 32 characters up to and including "(", so the rest is dropped. A
  // shorter name comes back whole.
  EXPECT_EQ(DisplayName(d), "Quadrupole doublet beam line 3 (");
  WriteText(d.LongDescr, "Q1 doublet");
  EXPECT_EQ(DisplayName(d), "Q1 doublet");
}

TEST(ControllerDefinition, TextsAreLatin1AndCutToTheirRoom) {
  TCtrlDef d = NewControllerDefaults();
  WriteText(d.PSU1Name, QString(40, 'x'));
  // 40 characters go in and 31 come back, because the field has room for only that many.
  EXPECT_EQ(ReadText(d.PSU1Name).size(), 31);
  WriteText(d.PSU1Name, QString::fromUtf8("Linse \xC3\xA9"));
  // The é is stored as the single Latin-1 byte 0xE9 right after "Linse ", not as two UTF-8 bytes,
  // and it reads back as the same text.
  EXPECT_EQ(static_cast<unsigned char>(d.PSU1Name[6]), 0xE9);
  EXPECT_EQ(ReadText(d.PSU1Name), QString::fromUtf8("Linse \xC3\xA9"));
  WriteFN(d, "/home/op/setups/q1.ps2");
  EXPECT_EQ(ReadFN(d), "/home/op/setups/q1.ps2");
}

TEST(ControllerDefinition, FamilyIgnoresTheTrueCurrentFlag) {
  TCtrlDef d = NewControllerDefaults();
  // With the true-current flag 0x10000 dropped, 0x10002 gives the Heinzinger family and 0x10000
  // alone gives the QX405e one.
  d.CtrlType = 0x10002;
  EXPECT_EQ(FamilyOf(d), static_cast<uint32_t>(ctHeinzinger));
  d.CtrlType = 0x10000;
  EXPECT_EQ(FamilyOf(d), static_cast<uint32_t>(ctQX405e));
  // Unknown type codes (3, and 7 below) are no family, and an unknown family gets an empty display
  // name.
  EXPECT_FALSE(IsKnownFamily(3));
  EXPECT_EQ(FamilyDisplayName(ctBruker), "Bruker dual high stability quadrupole supply");
  EXPECT_EQ(FamilyDisplayName(7), "");
}
