/*
 * Turns an argument list into one TLnz2CommandLine value, and turns its reset count back into
 * arguments. Help and version are answered first, even when parsing failed. Lenient mode stops
 * there. Otherwise, unknown options and positional arguments become caError. The reset count and
 * the demo file are read only from a clean parse. ResetArguments rebuilds one "-R" per request for
 * the main window to ask about.
 */
#include "app/Lnz2_cmdline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

// Joined from four compile-time macros, in the order major, minor, release, build.
QString ProgramVersionText() {
  return QString("%1.%2.%3.%4")
      .arg(LENZO_VERSION_MAJOR)
      .arg(LENZO_VERSION_MINOR)
      .arg(LENZO_VERSION_RELEASE)
      .arg(LENZO_VERSION_BUILD);
}

TLnz2CommandLine ParseCommandLine(const QStringList& Arguments, bool Lenient) {
  QCommandLineParser parser;
  // "-R" is a single-dash option of the Windows version; long-option parsing keeps it whole and
  // keeps Qt's own single-dash options ("-reverse") from reading as bundled letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "LENZO 2.1: control of the current supplies of an ion-beam line's quadrupole lenses.\n"
      "Settings are kept in $LENZO2_SETTINGS_DIR (default ~/.config/QX/LENZO2/), operation logs,\n"
      "memories and scratchpads in $LENZO2_DATA_DIR (default ~/Documents/QX/LENZO2/).\n"
      "Serial ports need membership of the group dialout (sudo usermod -aG dialout $USER).\n"
      "A second start with the same settings folder brings the running program to the front.");
  const QCommandLineOption help({"h", "help"}, "Show this help and end.");
  const QCommandLineOption version({"v", "version"}, "Show the program's version and end.");
  const QCommandLineOption reset(
      {"R", "r"},
      "Reset the configuration: after two confirmations the controller configuration and the "
      "hardware options are deleted, so the program starts as newly installed. Memories, "
      "scratchpads and logs are kept.");
  const QCommandLineOption demo("write-demo-config",
                                "Write a configuration with two virtual controllers to <file> and end.", "file");
  parser.addOptions({help, version, reset, demo});

  TLnz2CommandLine result;
  // The result is checked only after help and version, so "--help --bogus" still prints the help.
  const bool parsed = parser.parse(Arguments);
  if (parser.isSet(help)) {
    result.Action = TLnz2CommandLine::caHelp;
    // The parser names the program by its path, or not at all before the application exists.
    const QString text = parser.helpText();
    // The parser's first line is its own usage line; everything from the first newline onwards is
    // kept, behind the fixed usage line.
    result.Text = "Usage: lenzo2 [options]" + text.mid(text.indexOf('\n'));
    return result;
  }
  if (parser.isSet(version)) {
    result.Action = TLnz2CommandLine::caVersion;
    result.Text = "lenzo2 " + ProgramVersionText() + "\n";
    return result;
  }
  // In lenient mode the result is caRun with no reset count and no demo file, whatever else was
  // given.
  if (Lenient) return result;
  const QString hint = "\nRun 'lenzo2 --help' for the options.\n";
  if (!parsed) {
    result.Action = TLnz2CommandLine::caError;
    result.Text = "lenzo2: " + parser.errorText() + hint;
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.Action = TLnz2CommandLine::caError;
    result.Text = "lenzo2: unexpected argument '" + parser.positionalArguments().first() + "'." + hint;
    return result;
  }
  // Unlike isSet, optionNames lists every occurrence, so "-R -r" counts two reset requests.
  for (const QString& name : parser.optionNames())
    if (name == "R" || name == "r") ++result.ResetRequests;
  // The reset count is kept alongside the demo action, so both can be set together.
  if (parser.isSet(demo)) {
    result.Action = TLnz2CommandLine::caWriteDemoConfig;
    result.DemoConfigFile = parser.value(demo);
  }
  return result;
}

QStringList ResetArguments(const TLnz2CommandLine& CommandLine) {
  QStringList list;
  // Zero requests give an empty list.
  for (int i = 0; i < CommandLine.ResetRequests; ++i) list << "-R";
  return list;
}
