#include "support/Vqs_update.h"

#include "support/Vqs_sysutil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>

namespace {

constexpr int kVersionLineLength = 63;  // longer version lines are read up to here

// One "%d" of scanf on Line from Pos: blanks, an optional sign, at least one digit. Values
// outside 0..65535 are no version number (they would wrap round as 16-bit words).
bool ReadWord(const QByteArray& Line, int& Pos, uint16_t& Value) {
  while (Pos < Line.size() && (Line[Pos] == ' ' || (Line[Pos] >= '\t' && Line[Pos] <= '\r'))) ++Pos;
  bool negative = false;
  if (Pos < Line.size() && (Line[Pos] == '+' || Line[Pos] == '-')) negative = Line[Pos++] == '-';
  const int start = Pos;
  long long v = 0;
  while (Pos < Line.size() && Line[Pos] >= '0' && Line[Pos] <= '9') {
    v = std::min<long long>(v * 10 + (Line[Pos] - '0'), 1000000);
    ++Pos;
  }
  if (Pos == start) return false;
  if (negative && v != 0) return false;
  if (v > 0xFFFF) return false;
  Value = static_cast<uint16_t>(v);
  return true;
}

bool ReadVersionLine(QByteArray Line, TVersion4& Version) {
  Line = Line.left(kVersionLineLength);
  Line.replace('.', ',');
  int pos = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= Line.size() || Line[pos] != ',') return false;
      ++pos;
    }
    if (!ReadWord(Line, pos, Version[i])) return false;
  }
  return true;
}

bool IsHexDigest(const QByteArray& Text) {
  if (Text.size() != 64) return false;
  return std::all_of(Text.begin(), Text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// ---------------------------------------------------------------------------------------------
// One GET into a file that appears under its name only when the transfer completed.

struct TTransfer {
  QSaveFile* File = nullptr;
  QCryptographicHash* Hash = nullptr;
  qint64 Received = 0;
  qint64 MaxBytes = 0;
  const std::atomic<bool>* Stop = nullptr;
};

size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
  auto* t = static_cast<TTransfer*>(User);
  const qint64 n = static_cast<qint64>(Size * Count);
  if (t->Stop->load() || t->Received + n > t->MaxBytes) return 0;  // ends the transfer with an error
  if (t->File->write(Data, n) != n) return 0;
  if (t->Hash) t->Hash->addData(QByteArrayView(Data, n));
  t->Received += n;
  return static_cast<size_t>(n);
}

int Progress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TTransfer*>(User)->Stop->load() ? 1 : 0;
}

// Plain HTTP only when the download folder's address asks for it; no other scheme at all.
const char* AllowedProtocols(const QString& Url) {
  return Url.startsWith("http://", Qt::CaseInsensitive) ? "http" : "https";
}

// Digest, when given, is the SHA-256 (lower-case hex) the body must have to be kept.
bool Fetch(const QString& Url, const QString& Target, int Seconds, int ConnectSeconds, qint64 MaxBytes,
           const std::atomic<bool>& Stop, const QByteArray& Digest = {}) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  CURL* c = curl_easy_init();
  if (!c) return false;
  QSaveFile file(Target);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    curl_easy_cleanup(c);
    return false;
  }
  TTransfer t{&file, Digest.isEmpty() ? nullptr : &hash, 0, MaxBytes, &Stop};
  const QByteArray url = QUrl(Url).toEncoded();
  const QByteArray agent = "LENZO2/" + ProgramVersionMarker().section(':', 1).toLatin1();
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, AllowedProtocols(Url));
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);  // an HTTP error status is a failed transfer
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);     // required on a worker thread
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectSeconds));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(Seconds));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  // A cut, failed or unproven transfer never replaces anything.
  if (rc != CURLE_OK || Stop.load() || (!Digest.isEmpty() && hash.result().toHex() != Digest)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Version file

QByteArray TVersionFile::DigestFor(const QString& FileName) const {
  QByteArray found;
  for (const auto& d : Digests) {
    if (d.first != FileName) continue;
    if (!found.isEmpty() && found != d.second) return {};  // contradicting digests prove nothing
    found = d.second;
  }
  return found;
}

TVersionFile ReadVersionFile(const QByteArray& Content) {
  TVersionFile v;
  QList<QByteArray> lines = Content.split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  qsizetype first = 0;
  while (first < lines.size() && lines[first].isEmpty()) ++first;
  if (first == lines.size()) return v;
  v.Valid = ReadVersionLine(lines[first], v.Version);
  if (!v.Valid) v.Version = {};
  for (qsizetype i = first + 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].simplified();
    if (!line.startsWith("SHA256 ") && !line.startsWith("sha256 ")) continue;
    const QByteArray rest = line.mid(7);
    const qsizetype blank = rest.indexOf(' ');
    if (blank < 0) continue;
    const QByteArray digest = rest.left(blank);
    const QString name = QString::fromLatin1(rest.mid(blank + 1));
    if (!IsHexDigest(digest) || name.isEmpty()) continue;
    v.Digests.append({name, digest.toLower()});
  }
  return v;
}

bool IsNewerVersion(const TVersion4& Offered, const TVersion4& Running) {
  return std::lexicographical_compare(Running.begin(), Running.end(), Offered.begin(), Offered.end());
}

QString VersionToText(const TVersion4& Version) {
  QStringList parts;
  for (uint16_t w : Version) parts << QString::number(w);
  return parts.join('.');
}

QByteArray FileSha256(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (!h.addData(&f)) return {};
  return h.result().toHex();
}

bool FileMatchesDigest(const QString& Path, const QByteArray& Digest) {
  if (!IsHexDigest(Digest) || !QFileInfo(Path).isFile()) return false;
  return FileSha256(Path) == Digest.toLower();
}

// ---------------------------------------------------------------------------------------------
// The check

TVqsUpdateCheck::TVqsUpdateCheck(QObject* Parent) : QObject(Parent) {
  // Once per process, before any thread uses libcurl.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ready;
}

TVqsUpdateCheck::~TVqsUpdateCheck() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FAlive = false;
  }
  FStop = true;
  WaitForEnd();
}

bool TVqsUpdateCheck::StartUpdateCheck(const TUpdateRecord& Record, const TUpdateLimits& Limits) {
  if (FThread.joinable()) return false;
  TUpdateRecord work = Record;
  work.Status = 0;
  work.NewVersion = {};
  work.InstallerSha256.clear();
  if (!QFileInfo(work.ProgramFile).isFile()) return false;
  uint16_t words[4] = {};
  // A program whose version cannot be read would count every offer as newer.
  if (!GetVersionInfo(words, 4, work.ProgramFile)) return false;
  std::copy(words, words + 4, work.CurrentVersion.begin());
  {
    std::lock_guard<std::mutex> g(FLock);
    FRecord = work;
  }
  FStop = false;
  FThread = std::thread([this, work, Limits] { Execute(work, Limits); });
  return true;
}

TUpdateRecord TVqsUpdateCheck::Record() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRecord;
}

uint32_t TVqsUpdateCheck::Status() const {
  std::lock_guard<std::mutex> g(FLock);
  return FRecord.Status;
}

void TVqsUpdateCheck::Clear() {
  FStop = true;
  WaitForEnd();
  FStop = false;
  std::lock_guard<std::mutex> g(FLock);
  FRecord = TUpdateRecord();
}

void TVqsUpdateCheck::WaitForEnd() {
  if (FThread.joinable()) FThread.join();
}

void TVqsUpdateCheck::Publish(const TUpdateRecord& Work) {
  std::lock_guard<std::mutex> g(FLock);
  FRecord = Work;
}

void TVqsUpdateCheck::NotifyDownloaded() {
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> g(FLock);
    f = FRecord.OnDownloaded;
  }
  if (f) f();
}

void TVqsUpdateCheck::Execute(TUpdateRecord Work, TUpdateLimits Limits) {
  // The version file. An old copy never stands in for one that could not be fetched.
  const QString versionFile = Work.VersionFile();
  QFile::remove(versionFile);
  if (!Fetch(Work.DownloadUrl + Work.VersionFileName, versionFile, Limits.VersionFileSeconds,
             Limits.ConnectSeconds, Limits.VersionFileMaxBytes, FStop))
    return;
  QFile f(versionFile);
  if (!f.open(QIODevice::ReadOnly)) return;
  const TVersionFile offer = ReadVersionFile(f.read(Limits.VersionFileMaxBytes));
  f.close();
  if (!offer.Valid || !IsNewerVersion(offer.Version, Work.CurrentVersion)) return;

  Work.NewVersion = offer.Version;
  Work.Status |= usNewer;
  Publish(Work);

  // The installer: fetched only when the version file names its digest, and kept only when it
  // matches. Without that the operator is told where the new version is, and nothing is run.
  const QString installer = Work.InstallerFile();
  QFile::remove(installer);
  const QByteArray digest = offer.DigestFor(Work.InstallerName);
  if (digest.isEmpty() || FStop) return;
  if (!Fetch(Work.DownloadUrl + Work.InstallerName, installer, Limits.InstallerSeconds, Limits.ConnectSeconds,
             Limits.InstallerMaxBytes, FStop, digest))
    return;
  Work.InstallerSha256 = digest;
  Work.Status |= usDownloaded;
  Publish(Work);

  // Handed to the user-interface thread; dropped when the check's owner is gone by then.
  std::lock_guard<std::mutex> g(FLock);
  if (FAlive) QMetaObject::invokeMethod(this, [this] { NotifyDownloaded(); }, Qt::QueuedConnection);
}
