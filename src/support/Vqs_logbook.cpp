#include "support/Vqs_logbook.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"
#include "support/Vqs_sysutil.h"

TVqsLogBook::TVqsLogBook(const QString& LogFolder, const QString& ImportFile, QObject* Parent)
    : QObject(Parent), logFolder_(LogFolder), importFile_(ImportFile), clock_([] { return QDateTime::currentDateTime(); }) {}

void TVqsLogBook::SetClock(TClock Clock) {
  clock_ = Clock ? std::move(Clock) : TClock([] { return QDateTime::currentDateTime(); });
}

QString TVqsLogBook::FileNameFor(const QString& Folder, const QDate& Day) {
  const QString f = Folder.endsWith('/') ? Folder : Folder + '/';
  return f + FormatIntDigits(Day.year(), 4) + FormatIntDigits(Day.month(), 2) + FormatIntDigits(Day.day(), 2) +
         "_LOG.TXT";
}

QString TVqsLogBook::Stamp(const QTime& Time) {
  return FormatIntDigits(Time.hour(), 2) + ':' + FormatIntDigits(Time.minute(), 2) + ':' +
         FormatIntDigits(Time.second(), 2);
}

bool TVqsLogBook::IsDayChange(const QDate& OpenDay, const QDateTime& Now) {
  if (!OpenDay.isValid()) return false;
  // Wall-clock days, so that a day with a daylight-saving change is still one day.
  const QDate next = OpenDay.addDays(1);
  const QDate today = Now.date();
  return today > next || (today == next && Now.time() > QTime(0, 0));
}

bool TVqsLogBook::LoadLines(const QString& File, QStringList* Lines) {
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray all = f.readAll();
  if (f.error() != QFileDevice::NoError) return false;
  QStringList out;
  qsizetype start = 0;
  const qsizetype n = all.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = all.at(i);
    if (c != '\r' && c != '\n') continue;
    out << QString::fromLatin1(all.constData() + start, i - start);
    if (c == '\r' && i + 1 < n && all.at(i + 1) == '\n') ++i;
    start = i + 1;
  }
  if (start < n) out << QString::fromLatin1(all.constData() + start, n - start);
  *Lines = out;
  return true;
}

bool TVqsLogBook::SaveLines(const QString& File, const QStringList& Lines) {
  if (File.isEmpty()) return false;
  std::string bytes;
  for (const QString& l : Lines) {
    bytes += ToBytes(l);
    bytes += "\r\n";
  }
  QSaveFile f(File);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

bool TVqsLogBook::OpenLog() { return OpenLogAt(clock_()); }

int TVqsLogBook::AddLine(const QString& Text, bool Announce) { return AddLineAt(clock_(), Text, Announce); }

bool TVqsLogBook::OpenLogAt(const QDateTime& Now) {
  openDate_ = Now.date();
  if (!EnsureFolder(logFolder_)) return false;
  logFileName_ = FileNameFor(logFolder_, openDate_);
  Q_EMIT FileOpened(logFileName_);

  keepUnreadableFile_ = false;
  lines_.clear();
  if (QFileInfo::exists(logFileName_) && !LoadLines(logFileName_, &lines_)) {
    // An earlier run's entries that we cannot read must not be overwritten; this run's
    // entries stay in the window.
    lines_.clear();
    keepUnreadableFile_ = true;
  }
  importPending_ = false;
  if (!importFile_.isEmpty() && QFileInfo(importFile_).isFile()) {
    QStringList imported;
    if (LoadLines(importFile_, &imported)) {
      lines_ += imported;
      importPending_ = true;
    }
  }
  Q_EMIT Reloaded();
  AddLineAt(Now, "Log file opened:" + logFileName_, false);
  return true;
}

void TVqsLogBook::Append(const QString& Line) {
  // An entry with line breaks becomes several lines, as the file will hold it.
  const QStringList parts = QString(Line).replace("\r\n", "\n").replace('\r', '\n').split('\n');
  for (const QString& p : parts) {
    lines_ << p;
    Q_EMIT LineAdded(p);
  }
}

bool TVqsLogBook::Save() {
  saved_ = !keepUnreadableFile_ && SaveLines(logFileName_, lines_);
  if (saved_ && importPending_) {
    QFile::remove(importFile_);
    importPending_ = false;
  }
  return saved_;
}

int TVqsLogBook::AddLineAt(const QDateTime& Now, const QString& Text, bool Announce) {
  const QString stamp = Stamp(Now.time());
  if (IsDayChange(openDate_, Now)) {
    Append(stamp + "  Log file closed");
    Save();
    OpenLogAt(Now);
    Append(stamp + "  Log file started");
  }
  Append(stamp + "  " + Text);
  if (Announce) ShowMessageDlg(Text, mtWarning, mbOK, 0);
  Save();
  return static_cast<int>(lines_.size());
}
