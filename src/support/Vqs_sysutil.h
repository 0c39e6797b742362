#pragma once
// Ties the program to the operating system: its folders (found, created and proven writable),
// failed system calls reported with errno, other programs started (never through a shell),
// running programs found through /proc, version numbers, and the help window.
// No widgets here: the help window is installed by the user interface (InstallHelpViewer).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Receives progress lines of the folder checks ("Create directory: ...").
using TReportLine = std::function<void(const QString& Line)>;

// Positions in the list that FindSystemFolders fills.
enum TSystemFolder : int {
  sfProgram = 0,           // folder of the running executable
  sfProfile = 1,           // home folder
  sfSettings = 2,          // $LENZO2_SETTINGS_DIR, else $XDG_CONFIG_HOME (~/.config) + subfolder
  sfLocalData = 3,         // $XDG_DATA_HOME (~/.local/share) + subfolder
  sfCommonDocuments = 4,   // the same folder as sfData
  sfData = 5,              // $LENZO2_DATA_DIR, else the documents folder (~/Documents) + subfolder
};

// Fills List with the six folders above, each ending in "/". Subfolder is the program's own
// folder below the base folders ("QX/LENZO2/"; backslashes count as "/"). With CheckFolders every
// folder from index 1 on is created when missing and, with TestWrite, proven writable.
// Once a run succeeded, later calls return true at once without touching List.
bool FindSystemFolders(QStringList* List, const QString& Subfolder, const TReportLine& ReportLine,
                       bool CheckFolders, bool TestWrite);
// The folders-ready flag: true after a complete successful FindSystemFolders.
bool SystemFoldersReady();
// Clears the flag so that the next FindSystemFolders looks again (used by tests).
void ResetSystemFoldersReady();

// Creates Folder when missing and, with TestWrite, writes, closes and removes the file
// "TestWriteAccess_DeleteThis.Foo" in it. Shows the operator what failed. True when usable.
bool CheckFolder(const QString& Folder, const TReportLine& ReportLine, bool TestWrite);

// Creates Path with all missing parents. On failure reports "ForceDirectories" through
// ReportSystemError (box shown, program asked to end) and returns false.
bool EnsureFolder(const QString& Path);

// Message = Operation + " " + Detail + " failed with error " + n + ": " + system text, where n is
// ErrorNumber, or errno when ErrorNumber < 0. Adds it to Lines when given, shows it in an error
// box ("Error") when ShowBox, and asks the program to end when EndProgram.
void ReportSystemError(const QString& Operation, const QString& Detail, QStringList* Lines, bool ShowBox,
                       bool EndProgram, int ErrorNumber = -1);
// What "asks the program to end" does; the default queues QCoreApplication::quit. Returns the
// handler it replaces. Tests install a recorder.
using TEndProgramHandler = std::function<void()>;
TEndProgramHandler SetEndProgramHandler(TEndProgramHandler Handler);

// Starts Program with its arguments as a detached process (no shell: arguments are passed as
// they are). Empty WorkingFolder = the caller's current folder. Returns the process id, or 0
// when it could not be started.
qint64 RunProgram(const QString& Program, const QStringList& Arguments = {}, const QString& WorkingFolder = {});

// Looks for a running process by executable name; folders in Name and in the process's path
// are ignored and case does not matter ("c:\\any\\ACQSV.exe" finds /opt/x/acqsv.exe).
// Returns 1 when found (PathOut = the process's full executable path), -1 when none runs,
// 0 when the process list cannot be read. ProcRoot is the process list's folder (tests only).
int FindRunningProcess(const QString& Name, QString* PathOut = nullptr, const QString& ProcRoot = "/proc");

// Reads the four version numbers (major, minor, release, build) into Words[0..3] (at most
// Count of them). Empty FileName = the running program (its compiled-in version); any other
// file is searched for the version marker that every program of this project carries.
// False, with Count words zeroed, when the file is missing or has no marker.
bool GetVersionInfo(uint16_t Words[], int Count, const QString& FileName = {});
// The marker text compiled into this program, "LENZO2-VERSION:" + "a.b.c.d".
QString ProgramVersionMarker();

// Help: topics are HTML pages in the program's resources, ":/help/<context>.html", with
// ":/help/index.html" for context 0. HelpFile is accepted for the callers' sake but the help
// pages are built in. A missing topic shows nothing. A new request replaces the help window
// shown before; if no help window can be shown, the error box "Can't display help file".
void ShowHelp(int Context, const QString& HelpFile = {});
void CloseHelpViewer();
QString HelpTopicPath(int Context);

// The help window's hooks, installed by the user interface.
struct THelpViewer {
  std::function<bool(const QString& TopicPath, int Context)> Show;  // false = could not be shown
  std::function<void()> Close;                                      // closes the window shown last
};
THelpViewer SetHelpViewer(THelpViewer Viewer);
