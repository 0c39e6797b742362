#include "support/Vqs_logbook.h"

#include <QFile>
#include <QFileInfo>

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

namespace {

// Hands each line (start, length) to Line: CR LF, LF or CR end a line; a final line end adds
// no empty line.
template <class F>
void ForEachLine(const QByteArray& all, F&& Line) {
  qsizetype start = 0;
  const qsizetype n = all.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = all.at(i);
    if (c != '\r' && c != '\n') continue;
    Line(start, i - start);
    if (c == '\r' && i + 1 < n && all.at(i + 1) == '\n') ++i;
    start = i + 1;
  }
  if (start < n) Line(start, n - start);
}

// Latin-1 lines.
QStringList SplitLines(const QByteArray& all) {
  QStringList out;
  ForEachLine(all, [&](qsizetype Start, qsizetype Length) { out << QString::fromLatin1(all.constData() + Start, Length); });
  return out;
}

int CountLines(const QByteArray& all) {
  int n = 0;
  ForEachLine(all, [&](qsizetype, qsizetype) { ++n; });
  return n;
}

}  // namespace

QString TVqsLogBook::AlternativeFileNameFor(const QString& Folder, const QDate& Day, int n) {
  QString name = FileNameFor(Folder, Day);
  return name.insert(name.size() - int(sizeof "_LOG.TXT") + 1, '_' + IntToText(n));
}

bool TVqsLogBook::LoadLines(const QString& File, QStringList* Lines) {
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray all = f.readAll();
  if (f.error() != QFileDevice::NoError) return false;
  *Lines = SplitLines(all);
  return true;
}

QStringList TVqsLogBook::Lines() const {
  return SplitLines(QByteArray::fromRawData(text_.data(), static_cast<qsizetype>(text_.size())));
}

bool TVqsLogBook::OpenLog() { return OpenLogAt(clock_()); }

int TVqsLogBook::AddLine(const QString& Text, bool Announce) { return AddLineAt(clock_(), Text, Announce); }

bool TVqsLogBook::TakeOver(const QString& File) {
  text_.clear();
  lineCount_ = 0;
  const QFileInfo info(File);
  if (!info.exists() && !info.isSymLink()) return true;
  QFile f(File);
  if (!info.isFile() || !f.open(QIODevice::ReadWrite)) return false;
  const QByteArray all = f.readAll();
  if (f.error() != QFileDevice::NoError) return false;
  // An append cut short by a crash leaves a last line without its end: it goes, so that the
  // next entry starts a line of its own.
  qsizetype keep = all.size();
  while (keep > 0 && all.at(keep - 1) != '\n' && all.at(keep - 1) != '\r') --keep;
  if (keep < all.size() && !f.resize(keep)) return false;
  text_.assign(all.constData(), static_cast<size_t>(keep));
  lineCount_ = CountLines(QByteArray::fromRawData(all.constData(), keep));
  return true;
}

bool TVqsLogBook::OpenLogAt(const QDateTime& Now) {
  openDate_ = Now.date();
  if (!EnsureFolder(logFolder_)) return false;
  unwritten_.clear();
  logFileName_ = FileNameFor(logFolder_, openDate_);
  if (!TakeOver(logFileName_)) {
    // An earlier run's entries that we cannot read, or a file we cannot add to, must not be
    // replaced: the day goes on in a file beside it.
    const QString unusable = logFileName_;
    int n = 2;
    do logFileName_ = AlternativeFileNameFor(logFolder_, openDate_, n++);
    while (!TakeOver(logFileName_) && n < 100);
    ShowMessageDlg("The operation log file " + unusable + " cannot be read or written. It is left as it is; " +
                       "today's entries are written to " + logFileName_ + ".",
                   mtWarning, mbOK, 0);
  }
  Q_EMIT FileOpened(logFileName_);

  importPending_ = false;
  if (!importFile_.isEmpty() && QFileInfo(importFile_).isFile()) {
    QStringList imported;
    if (LoadLines(importFile_, &imported)) {
      for (const QString& l : imported) {
        const std::string line = ToBytes(l) + "\r\n";
        text_ += line;
        unwritten_ += line;
      }
      lineCount_ += static_cast<int>(imported.size());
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
    const std::string line = ToBytes(p) + "\r\n";
    text_ += line;
    ++lineCount_;
    unwritten_ += line;
    Q_EMIT LineAdded(p);
  }
}

bool TVqsLogBook::Save() {
  if (!unwritten_.empty()) {
    QFile f(logFileName_);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      const qint64 n = f.write(unwritten_.data(), static_cast<qint64>(unwritten_.size()));
      // What reached the file is not written again.
      if (n > 0) unwritten_.erase(0, static_cast<size_t>(n));
    }
  }
  saved_ = unwritten_.empty();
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
  return lineCount_;
}
