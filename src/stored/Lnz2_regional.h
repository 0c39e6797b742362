#pragma once
// The operator's regional settings for the texts kept in memory files and scratchpads: the
// decimal separator, the short date format and the long time format of the locale the program
// runs in. They come from the same environment variables the C library reads (LC_ALL, else
// LC_NUMERIC for numbers and LC_TIME for dates and times, else LANG), so a memory file written
// on another machine with the same regional settings reads unchanged.

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

struct TLnz2Regional {
  QChar DecimalSeparator = QLatin1Char('.');
  // Qt date format; the year always has four digits, so stored dates never depend on a century
  // guess.
  QString ShortDateFormat = QStringLiteral("M/d/yyyy");
  QString LongTimeFormat = QStringLiteral("HH:mm:ss");

  // The running locale's settings (environment variables as above; "C", "POSIX" or nothing set
  // give "." and month/day/year dates with a 24-hour clock).
  static TLnz2Regional FromEnvironment();
  // Settings of named locales ("de_DE", "en_US.UTF-8", ...).
  static TLnz2Regional ForLocales(const QString& NumericLocale, const QString& TimeLocale);

  // A number in general format with up to 15 significant digits and the decimal separator
  // ("1,5", "-0,25", "1E-7").
  QString FormatNumber(double Value) const;
  // Reads a whole text as a number. Either "." or "," serves as the decimal mark (nothing else
  // uses them in these files, so a file from another region still reads). False for anything
  // else, and for infinities and NaN.
  bool ParseNumber(const QString& Text, double* Value) const;

  QString FormatDate(const QDate& Date) const;
  // Day, month and year in the order of the short date format, separated by any non-digits;
  // a one- or two-digit year lies within 50 years of Today; without a year, Today's year.
  // An invalid date when the text is not a date.
  QDate ParseDate(const QString& Text, const QDate& Today) const;
  QString FormatTime(const QTime& Time) const;
  // The date-and-time text: short date, a blank, long time.
  QString FormatDateTime(const QDateTime& When) const;
};

// Date-times as stored in memory files: days since 30 December 1899, the fraction the time of
// day (local time). 0 stands for "no date".
double DateTimeToSerial(const QDateTime& When);
QDateTime SerialToDateTime(double Serial);
double DateToSerial(const QDate& Date);
