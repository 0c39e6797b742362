/*
 * Connects the program to a Linux system through Qt and POSIX calls. FindSystemFolders builds the
 * folder list once and, when asked, passes each folder to CheckFolder. CheckFolder creates a
 * missing folder through EnsureFolder and MakePath, and a creation failure goes to
 * ReportSystemError, which shows the errno text and calls the end handler. GetVersionInfo returns
 * the compiled-in numbers or scans a file with FindMarker and ParseVersion. Shared state is the
 * folders-ready flag and the replaceable end-program and help-viewer hooks.
 */
#include "support/Vqs_sysutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/Vqs_format.h"
#include "support/Vqs_msgdlg.h"

// Two levels are needed so that a macro argument such as LENZO_VERSION_MAJOR is expanded to its
// number before # turns it into text; a single level would stringify the macro's name.
#define VQS_STR2(x) #x
#define VQS_STR(x) VQS_STR2(x)

namespace {

// Kept in the binary so that GetVersionInfo can read the version of a program file.
[[gnu::used]] const char kVersionMarker[] =
    "LENZO2-VERSION:" VQS_STR(LENZO_VERSION_MAJOR) "." VQS_STR(LENZO_VERSION_MINOR) "." VQS_STR(
        LENZO_VERSION_RELEASE) "." VQS_STR(LENZO_VERSION_BUILD);
const char kMarkerPrefix[] = "LENZO2-VERSION:";

const char kTestFileName[] = "TestWriteAccess_DeleteThis.Foo";

// Set only by a complete FindSystemFolders run and cleared by ResetSystemFoldersReady or a failed
// check; while it is set, FindSystemFolders returns at once.
bool g_foldersReady = false;

TEndProgramHandler& EndHandler() {
  static TEndProgramHandler h;
  return h;
}

THelpViewer& Viewer() {
  static THelpViewer v;
  return v;
}

QString WithoutTrailingSlash(QString p) {
  while (p.size() > 1 && p.endsWith('/')) p.chop(1);
  return p;
}

QString WithTrailingSlash(const QString& p) { return p.endsWith('/') ? p : p + '/'; }

bool Exists(const QString& Path) {
  const QFileInfo fi(Path);
  // exists() follows links, so a dangling symbolic link would look absent; checking isSymLink
  // makes RemoveWithRetries clear such links as well.
  return fi.exists() || fi.isSymLink();
}

// Deletes Path, retrying for about a second while something keeps it. True when it is gone.
bool RemoveWithRetries(const QString& Path) {
  for (int i = 0; i < 10; ++i) {
    if (!Exists(Path)) return true;
    QFile::remove(Path);
    if (!Exists(Path)) return true;
    QThread::msleep(100);
  }
  return !Exists(Path);
}

// mkdir -p that keeps the errno of the step that failed.
bool MakePath(const QString& Path, int* Error) {
  const QByteArray p = QFile::encodeName(Path);
  std::string cur;
  size_t i = 0;
  const std::string s(p.constData(), static_cast<size_t>(p.size()));
  // Each '/' ends a prefix that is created in turn: for "/a/b" the prefixes are "", "/a" and
  // "/a/b", the empty one is skipped, and the loop stops once i passes the end.
  while (i <= s.size()) {
    const size_t next = s.find('/', i);
    const size_t end = next == std::string::npos ? s.size() : next;
    cur = s.substr(0, end);
    i = end + 1;
    if (cur.empty() || cur == "." || cur == "..") continue;
    if (::mkdir(cur.c_str(), 0777) != 0) {
      const int e = errno;
      struct stat st {};
      // An existing directory is accepted. An existing non-directory is reported as ENOTDIR,
      // because EEXIST would hide why the path cannot be used.
      if (e == EEXIST && ::stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      *Error = (e == EEXIST) ? ENOTDIR : e;
      return false;
    }
  }
  return true;
}

QString ErrorText(int n) {
  char buf[256];
  const char* s = strerror_r(n, buf, sizeof buf);  // GNU form: returns the text
  return QString::fromLocal8Bit(s);
}

QString ProgramFolder() {
  QString exe;
  if (QCoreApplication::instance()) exe = QCoreApplication::applicationFilePath();
  if (exe.isEmpty()) exe = QFileInfo("/proc/self/exe").symLinkTarget();
  return WithTrailingSlash(QDir::cleanPath(QFileInfo(exe).absolutePath()));
}

// Example: "QX\\LENZO2\\" becomes "QX/LENZO2/", then "QX/LENZO2" after cleanPath. Leading slashes
// are removed so the result is relative to the base folder it is appended to.
QString NormalisedSubfolder(QString s) {
  s.replace('\\', '/');
  s = QDir::cleanPath(s);
  while (s.startsWith('/')) s.remove(0, 1);
  return WithoutTrailingSlash(s);
}

// Parses "a.b.c.d" (each 0..65535) at P; the text must end there or continue with a non-digit.
bool ParseVersion(const char* P, const char* End, uint16_t Out[4]) {
  for (int k = 0; k < 4; ++k) {
    if (P >= End || *P < '0' || *P > '9') return false;
    uint32_t v = 0;
    while (P < End && *P >= '0' && *P <= '9') {
      v = v * 10 + static_cast<uint32_t>(*P - '0');
      // Checked after every digit, so a long run of digits stops before v can overflow;
      // "1.2.3.70000" fails here.
      if (v > 0xFFFF) return false;
      ++P;
    }
    Out[k] = static_cast<uint16_t>(v);
    if (k < 3) {
      if (P >= End || *P != '.') return false;
      ++P;
    }
  }
  return P >= End || *P < '0' || *P > '9';
}

bool FindMarker(const char* Data, qsizetype Size, uint16_t Out[4]) {
  const char* end = Data + Size;
  const char* prefixEnd = kMarkerPrefix + sizeof kMarkerPrefix - 1;
  for (const char* p = Data; p < end;) {
    p = std::search(p, end, kMarkerPrefix, prefixEnd);
    if (p == end) return false;
    // A hit whose numbers do not parse, such as the bare prefix, is skipped. The search resumes
    // just past the prefix, so a later full marker is still found.
    p += sizeof kMarkerPrefix - 1;
    if (ParseVersion(p, end, Out)) return true;
  }
  return false;
}

QString ExecutableOf(const QString& ProcDir) {
  QString exe = QFile::symLinkTarget(ProcDir + "/exe");
  if (exe.isEmpty()) {
    // Not readable (another user's process): fall back to the command line, then the name.
    QFile cmd(ProcDir + "/cmdline");
    if (cmd.open(QIODevice::ReadOnly)) {
      const QByteArray all = cmd.read(4096);
      // Only the first NUL-terminated argument, the program as it was started, is kept; with no
      // NUL the whole read is used.
      exe = QFile::decodeName(all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0')));
    }
  }
  if (exe.isEmpty()) {
    QFile comm(ProcDir + "/comm");
    if (comm.open(QIODevice::ReadOnly)) exe = QFile::decodeName(comm.readAll().trimmed());
  }
  // Linux appends " (deleted)", ten characters, to the link target when the executable file was
  // removed after start; names are compared without it.
  if (exe.endsWith(" (deleted)")) exe.chop(10);
  return exe;
}

QString FileNamePart(const QString& Path) {
  // lastIndexOf returns -1 when a separator is absent, so mid(0) keeps the whole name; both
  // separators count, so "c:\\any\\ACQSV.exe" gives "ACQSV.exe".
  const qsizetype cut = std::max(Path.lastIndexOf('/'), Path.lastIndexOf('\\'));
  return Path.mid(cut + 1);
}

}  // namespace

bool SystemFoldersReady() { return g_foldersReady; }
void ResetSystemFoldersReady() { g_foldersReady = false; }

bool FindSystemFolders(QStringList* List, const QString& Subfolder, const TReportLine& ReportLine,
                       bool CheckFolders, bool TestWrite) {
  if (g_foldersReady) return true;
  if (!List || Subfolder.isEmpty()) return false;
  List->clear();
  const QString sub = NormalisedSubfolder(Subfolder);

  struct TShellFolder {
    QString Base;    // the platform folder, as reported when it fails
    QString Folder;  // what goes into the list (without trailing "/")
  };
  // fromEnv uses an environment value as the whole folder, without Subfolder, while underBase
  // appends Subfolder to the platform folder.
  auto underBase = [&sub](const QString& base) {
    return TShellFolder{WithoutTrailingSlash(base), WithoutTrailingSlash(base) + '/' + sub};
  };
  auto fromEnv = [&underBase](const char* var, const QString& base) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty()) {
      const QString f = WithoutTrailingSlash(QDir::cleanPath(v));
      return TShellFolder{f, f};
    }
    return underBase(base);
  };
  const QString home = WithoutTrailingSlash(QDir::homePath());
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const TShellFolder data = fromEnv("LENZO2_DATA_DIR", docs.isEmpty() ? home + "/Documents" : docs);
  // Entries follow TSystemFolder indices 1 to 5. data appears twice because sfCommonDocuments and
  // sfData name the same folder.
  const TShellFolder folders[] = {
      {home, home},
      fromEnv("LENZO2_SETTINGS_DIR", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
      underBase(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
      data,
      data,
  };

  // The program folder takes index 0 and is never created or checked.
  List->append(ProgramFolder());
  for (const TShellFolder& f : folders) {
    if (f.Base.isEmpty()) continue;  // not obtainable: skipped, later entries move up
    List->append(WithTrailingSlash(f.Folder));
    if (CheckFolders && !CheckFolder(f.Folder, ReportLine, TestWrite)) {
      // CheckFolder has already shown its own box, so the operator sees this one as well; List
      // keeps the entries appended so far.
      ShowMessageDlg("Problem creating system folder: " + f.Base + ".  Check privileges.", mtError, mbOK, 0);
      g_foldersReady = false;
      return false;
    }
  }
  g_foldersReady = true;
  return true;
}

bool CheckFolder(const QString& Folder, const TReportLine& ReportLine, bool TestWrite) {
  const QString F = WithoutTrailingSlash(Folder);
  if (!QFileInfo(F).isDir()) {
    if (!EnsureFolder(F)) {
      ShowMessageDlg("Problem creating folder: " + F + "  Check privileges.", mtError, mbOK, 0);
      if (ReportLine) ReportLine("Error creating directory: " + F);
      return false;
    }
    if (ReportLine) ReportLine("Create directory: " + F);
  }
  bool ok = true;
  if (TestWrite) {
    const QString T = (F == "/" ? QString() : F) + '/' + kTestFileName;
    // A leftover test file is removed first, because NewOnly below refuses to open a file that
    // already exists.
    ok = RemoveWithRetries(T);
    if (ok) {
      QFile f(T);
      if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // The text is 13 bytes. A short write or a failed flush counts as not writable, and so
        // does a test file that cannot be deleted afterwards.
        ok = f.write("Test string\r\n", 13) == 13 && f.flush();
        f.close();
        if (!RemoveWithRetries(T)) ok = false;
      } else {
        // A folder in which no file can be created is not writable.
        ok = false;
      }
    }
    if (ok) {
      if (ReportLine) ReportLine("Write check OK...... " + F);
    } else {
      if (ReportLine) ReportLine("Write check FAILED!!>> " + F);
      ShowMessageDlg("File write access problem for folder: " + F + "  Check privileges.", mtError, mbOK, 0);
    }
  }
  return ok;
}

bool EnsureFolder(const QString& Path) {
  const QString p = WithoutTrailingSlash(Path);
  // ENOENT is the error reported when the path is empty and MakePath never runs.
  int err = ENOENT;
  if (p.isEmpty() || !MakePath(p, &err)) {
    ReportSystemError("ForceDirectories", "(" + p + ")", nullptr, true, true, err);
    return false;
  }
  return true;
}

TEndProgramHandler SetEndProgramHandler(TEndProgramHandler Handler) {
  return std::exchange(EndHandler(), std::move(Handler));
}

void ReportSystemError(const QString& Operation, const QString& Detail, QStringList* Lines, bool ShowBox,
                       bool EndProgram, int ErrorNumber) {
  // errno is read first, because building the message and showing the dialog may change it.
  const int n = ErrorNumber >= 0 ? ErrorNumber : errno;
  const QString message =
      Operation + " " + Detail + " failed with error " + UIntToText(static_cast<uint32_t>(n)) + ": " + ErrorText(n);
  if (Lines) Lines->append(message);
  if (ShowBox) ShowMessageDlg(message, mtError, mbOK, 0);
  if (EndProgram) {
    if (EndHandler()) {
      EndHandler()();
    } else if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
  }
}

qint64 RunProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder) {
  if (Program.isEmpty()) return 0;
  qint64 pid = 0;
  if (!QProcess::startDetached(Program, Arguments, WorkingFolder, &pid)) return 0;
  return pid;
}

int FindRunningProcess(const QString& Name, QString* PathOut, const QString& ProcRoot) {
  DIR* d = ::opendir(QFile::encodeName(ProcRoot).constData());
  if (!d) return 0;
  const QString wanted = FileNamePart(Name).toUpper();
  bool any = false;
  // any separates an unreadable or empty process list (0) from a list with no match (-1); the
  // first match ends the scan.
  int result = -1;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (!*n || std::strspn(n, "0123456789") != std::strlen(n)) continue;  // only process folders
    any = true;
    const QString exe = ExecutableOf(ProcRoot + '/' + QString::fromLatin1(n));
    if (exe.isEmpty() || wanted.isEmpty()) continue;
    if (FileNamePart(exe).toUpper() == wanted) {
      if (PathOut) *PathOut = exe;
      result = 1;
      break;
    }
  }
  ::closedir(d);
  return any ? result : 0;
}

bool GetVersionInfo(uint16_t Words[], int Count, const QString& FileName) {
  if (!Words || Count <= 0) return false;
  std::fill(Words, Words + Count, uint16_t{0});
  uint16_t v[4] = {};
  if (FileName.isEmpty()) {
    v[0] = LENZO_VERSION_MAJOR;
    v[1] = LENZO_VERSION_MINOR;
    v[2] = LENZO_VERSION_RELEASE;
    v[3] = LENZO_VERSION_BUILD;
  } else {
    QFile f(FileName);
    if (!QFileInfo(FileName).isFile() || !f.open(QIODevice::ReadOnly)) return false;
    bool found = false;
    if (f.size() > 0) {
      // The whole file is mapped when possible, and read into memory when mapping fails. An empty
      // file is never searched and gives false.
      if (const uchar* m = f.map(0, f.size())) {
        found = FindMarker(reinterpret_cast<const char*>(m), f.size(), v);
      } else {
        const QByteArray all = f.readAll();
        found = FindMarker(all.constData(), all.size(), v);
      }
    }
    if (!found) return false;
  }
  // With Count above 4, the extra words stay at the zero written earlier.
  std::copy(v, v + std::min(Count, 4), Words);
  return true;
}

QString ProgramVersionMarker() { return QString::fromLatin1(kVersionMarker); }

QString HelpTopicPath(int Context) {
  return Context == 0 ? QStringLiteral(":/help/index.html") : ":/help/" + IntToText(Context) + ".html";
}

THelpViewer SetHelpViewer(THelpViewer Viewer_) { return std::exchange(Viewer(), std::move(Viewer_)); }

void ShowHelp(int Context, const QString& HelpFile) {
  const QString topic = HelpTopicPath(Context);
  if (!QFile::exists(topic)) return;
  CloseHelpViewer();
  // A missing Show hook counts as a failure and brings up the error box.
  if (!Viewer().Show || !Viewer().Show(topic, Context)) ShowMessageDlg("Can't display help file", mtError, mbOK, 0);
}

void CloseHelpViewer() {
  if (Viewer().Close) Viewer().Close();
}
