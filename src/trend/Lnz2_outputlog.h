#pragma once
// The output log: while a controller is connected, its read-backs, demands, outputs and control
// modes are appended to "<yyyymmdd>_<controller name>.csv" in the output log folder, one line
// per change (more than 0.001 A, or any state) and at least one line a minute, so a drift over a
// shift can be looked at later. Lines are only ever appended; a line cut by a crash is dropped
// when the file is opened again.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>

class QFile;

struct TLnz2OutputSample {
  int64_t TimeMs = 0;  // milliseconds since the epoch
  bool Connected = false;
  double Current[2] = {0, 0};
  double Demand[2] = {0, 0};
  bool OutputOn[2] = {false, false};
  bool Local[2] = {false, false};
};

class TLnz2OutputLog {
 public:
  static constexpr double ChangeThreshold = 0.001;  // A
  static constexpr int64_t KeepAliveMs = 60000;

  TLnz2OutputLog(const QString& Folder, const QString& ControllerName);
  ~TLnz2OutputLog();

  // Writes the sample when it is worth a line. A disconnected sample is written once, right
  // after a connected one, and marks the gap. Returns false when the file could not be written
  // (LastError says why); the next sample tries again. Written tells whether a line was added.
  bool Record(const TLnz2OutputSample& Sample, bool* Written = nullptr);

  QString FileFor(const QDate& Day) const;
  QString LastError() const { return error_; }

  static QByteArray HeaderLine();
  static QByteArray FormatLine(const TLnz2OutputSample& Sample);
  // Reads one line (without its line end); false for the header or anything unreadable.
  static bool ParseLine(const char* Begin, const char* End, TLnz2OutputSample& Out);
  // Cuts a last line that has no line end (left by a crash). False when the file can't be repaired.
  static bool RepairCutLastLine(const QString& Path);

 private:
  bool WorthALine(const TLnz2OutputSample& S) const;
  bool OpenFor(const QDate& Day);

  QString folder_;
  QString fileStem_;
  QDate day_;
  std::unique_ptr<QFile> file_;
  bool haveLast_ = false;
  TLnz2OutputSample last_;
  QString error_;
};

// The controller name as it may stand in a file name: characters that cannot, and ".." runs, are
// replaced so the file always stays inside its folder.
QString SafeFileStem(const QString& Name);
