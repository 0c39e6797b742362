#pragma once
// "About this program": title, version with build date, credits.

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QTextEdit;

using TVersionWords = std::array<uint16_t, 4>;  // major, minor, release, build

// The build date: the modification time of the program file in the system's date-and-time
// format, the time left out when it is exactly midnight. Empty when the file is missing.
QString BuildDateText(const QString& ProgramFile);
// "Version: " + major + "." + minor (2 digits) + "." + build (3 digits) + "  Build date: " + date.
QString AboutVersionText(const TVersionWords& Words, const QString& BuildDate);

class TLnz2About : public QDialog {
  Q_OBJECT
 public:
  // ProgramFile: the file whose modification time is the build date; empty = the running program.
  TLnz2About(QWidget* Owner, const TVersionWords& VersionWords, const QString& ProgramFile = {});

  QLabel* ProductName = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Version = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* CREDITS = nullptr;
  QTextEdit* cfg = nullptr;
  QPushButton* OKButton = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};
