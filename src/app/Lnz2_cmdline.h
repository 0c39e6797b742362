#pragma once
// The program's command line: "--help" and "--version" answer and end the program, "-R" (either
// case) asks to reset the configuration, "--write-demo-config FILE" writes the demo profile's
// configuration and ends. Anything else is refused with a message and exit code 2.

#include <QString>
#include <QStringList>

struct TLnz2CommandLine {
  enum TAction { caRun, caHelp, caVersion, caWriteDemoConfig, caError };
  TAction Action = caRun;
  // How often "-R" was given: each one asks the two reset questions again.
  int ResetRequests = 0;
  QString DemoConfigFile;
  // caHelp, caVersion: what to print on standard output; caError: the message for standard error.
  QString Text;
};

// Arguments as the program received them, the program's name first. Lenient: only help and
// version are looked for and everything else is ignored, so that they can be answered before the
// windowing system (and its own options such as "-platform") is set up.
TLnz2CommandLine ParseCommandLine(const QStringList& Arguments, bool Lenient = false);

// The version as "major.minor.release.build".
QString ProgramVersionText();

// The arguments the main window looks through for "-R", one per reset request.
QStringList ResetArguments(const TLnz2CommandLine& CommandLine);
