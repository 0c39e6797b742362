/*
 * Stores a controller definition as the record's own bytes and reads it back. Writing first puts
 * the file's absolute path into the record's FN, then saves through QSaveFile. Reading takes the
 * first SetupFileSize bytes, forces the three option flags to 0 or 1, puts a zero at the end of
 * every text field, and sets FN to the path it read from.
 */
#include "setup/Lnz2_setupfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <bit>
#include <cstring>

// The image is the record's raw bytes, so only a little-endian build reads and writes the same
// layout.
static_assert(std::endian::native == std::endian::little, "the setup file image is the record's own bytes");

QByteArray SetupFileImage(const TCtrlDef& Def) {
  return QByteArray(reinterpret_cast<const char*>(&Def), static_cast<qsizetype>(sizeof Def));
}

bool DefinitionFromImage(const QByteArray& Image, TCtrlDef& Def) {
  // A short file is refused; bytes past SetupFileSize are never read.
  if (Image.size() < SetupFileSize) return false;
  unsigned char raw[sizeof(TCtrlDef)];
  std::memcpy(raw, Image.constData(), sizeof raw);
  // A bool holding anything but 0 or 1 is not a valid value.
  for (size_t off : {offsetof(TCtrlDef, ConnectOnStartup), offsetof(TCtrlDef, ZeroBeforeDisconnect),
                     offsetof(TCtrlDef, AstigIsAmps)})
    raw[off] = raw[off] ? 1 : 0;
  TCtrlDef d;
  std::memcpy(&d, raw, sizeof d);
  // Each text gets a zero in its last byte, so a damaged file cannot leave an unterminated string.
  d.FN[255] = 0;
  d.LongDescr[sizeof d.LongDescr - 1] = 0;
  d.ShortDescr[sizeof d.ShortDescr - 1] = 0;
  d.PSU1Name[sizeof d.PSU1Name - 1] = 0;
  d.PSU2Name[sizeof d.PSU2Name - 1] = 0;
  d.COM1[sizeof d.COM1 - 1] = 0;
  d.COM2[sizeof d.COM2 - 1] = 0;
  d.IP[sizeof d.IP - 1] = 0;
  Def = d;
  return true;
}

QString SetupFileFN(const QString& FileName) {
  const QString full = QFileInfo(FileName).absoluteFilePath();
  // Paths longer than 255 characters are stored as an empty name.
  return full.size() <= 255 ? full : QString();
}

bool ReadSetupFile(const QString& FileName, TCtrlDef& Def) {
  QFile f(FileName);
  if (!QFileInfo(FileName).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  const QByteArray image = f.read(SetupFileSize);
  TCtrlDef d;
  if (!DefinitionFromImage(image, d)) return false;
  WriteFN(d, SetupFileFN(FileName));
  Def = d;
  return true;
}

TSetupWriteResult WriteSetupFile(const QString& FileName, TCtrlDef& Def) {
  QSaveFile f(FileName);
  if (!f.open(QIODevice::WriteOnly)) return TSetupWriteResult::OpenFailed;
  WriteFN(Def, SetupFileFN(FileName));
  const QByteArray image = SetupFileImage(Def);
  // The target file is replaced only by a successful commit, so a failed write leaves any earlier
  // file as it was.
  if (f.write(image) != image.size() || !f.commit()) return TSetupWriteResult::WriteFailed;
  return TSetupWriteResult::Written;
}
