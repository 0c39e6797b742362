/*
 * Derives the decimal separator, short date format and long time format from locale names, and
 * reads and writes numbers, dates and serial day counts with them. ForLocales keeps the defaults
 * for C or POSIX locales and for date formats it cannot read back. FormatNumber and FormatDate
 * write what ParseNumber and ParseDate accept. The serial functions convert between QDate or
 * QDateTime and days counted from 30 December 1899.
 */
#include "stored/Lnz2_regional.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QDate kSerialOrigin(1899, 12, 30);

// The locale a category follows, as the C library finds it.
QString LocaleNameFor(const char* Category) {
  // LC_ALL comes before the category, and the category before LANG; the first non-empty value is
  // used.
  for (const char* var : {"LC_ALL", Category, "LANG"}) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty()) return v;
  }
  return QStringLiteral("C");
}

bool IsPlainC(const QString& Name) {
  // The codeset and modifier are cut off, so "de_DE.UTF-8@euro" is judged by "de_DE".
  const QString base = Name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  return base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX");
}

QLocale LocaleOf(const QString& Name) {
  return QLocale(Name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0));
}

// The order of day (d), month (M) and year (y) in a date format.
QString FieldOrder(const QString& Format) {
  QString order;
  for (QChar c : Format)
    if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !order.contains(c)) order += c;
  // A format that lacks any one of the three fields reads as month, day, year. "dd.MM.yyyy" gives
  // "dMy".
  return order.size() == 3 ? order : QStringLiteral("Mdy");
}

}  // namespace

TLnz2Regional TLnz2Regional::ForLocales(const QString& NumericLocale, const QString& TimeLocale) {
  TLnz2Regional r;
  if (!IsPlainC(NumericLocale)) {
    const QString point = LocaleOf(NumericLocale).decimalPoint();
    // A separator of more than one character keeps the default ".", since DecimalSeparator holds a
    // single character.
    if (point.size() == 1) r.DecimalSeparator = point.at(0);
  }
  if (!IsPlainC(TimeLocale)) {
    const QLocale time = LocaleOf(TimeLocale);
    // Every run of y becomes yyyy below, so "dd.MM.yy" is kept as "dd.MM.yyyy".
    QString date = time.dateFormat(QLocale::ShortFormat);
    // Only numeric dates can be read back in any order: a format with month names falls back.
    if (!date.contains(QLatin1String("MMM")) && FieldOrder(date).size() == 3 && date.contains(QLatin1Char('y')))
      r.ShortDateFormat = date.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    QString clock = time.timeFormat(QLocale::LongFormat);
    // The long format names the time zone; a time of day in a file does not.
    clock.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    // A format that is empty once the zone is removed keeps the default clock.
    if (!clock.trimmed().isEmpty()) r.LongTimeFormat = clock.trimmed();
  }
  return r;
}

TLnz2Regional TLnz2Regional::FromEnvironment() {
  return ForLocales(LocaleNameFor("LC_NUMERIC"), LocaleNameFor("LC_TIME"));
}

QString TLnz2Regional::FormatNumber(double Value) const {
  QString text = QString::number(Value, 'g', 15);
  const qsizetype e = text.indexOf(QLatin1Char('e'));
  if (e >= 0) {
    // "1e-07" -> "1E-7", the way the other platform writes exponents.
    const int exponent = text.mid(e + 1).toInt();
    text = text.left(e) + QLatin1Char('E') + QString::number(exponent);
  }
  text.replace(QLatin1Char('.'), DecimalSeparator);
  return text;
}

bool TLnz2Regional::ParseNumber(const QString& Text, double* Value) const {
  QString t = Text.trimmed();
  if (t.isEmpty()) return false;
  // A separator other than "." or "," is mapped to "." first. Then "," also becomes ".", so "1,5"
  // and "1.5" both read as 1.5 in any region.
  if (DecimalSeparator != QLatin1Char('.') && DecimalSeparator != QLatin1Char(','))
    t.replace(DecimalSeparator, QLatin1Char('.'));
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = c.toDouble(t, &ok);
  // Text such as "inf" or "nan" fails here. Value is written only on success and is left as it was
  // on false.
  if (!ok || !std::isfinite(v)) return false;
  *Value = v;
  return true;
}

QString TLnz2Regional::FormatDate(const QDate& Date) const { return QLocale::c().toString(Date, ShortDateFormat); }

QDate TLnz2Regional::ParseDate(const QString& Text, const QDate& Today) const {
  // Two or three groups of one to four digits, separated by any non-digits; anything else is not a
  // date.
  static const QRegularExpression kShape(QStringLiteral("^\\s*(\\d{1,4})\\D+(\\d{1,4})(?:\\D+(\\d{1,4}))?\\s*$"));
  const QRegularExpressionMatch m = kShape.match(Text);
  if (!m.hasMatch()) return {};
  const QString order = FieldOrder(ShortDateFormat);
  std::vector<QString> parts{m.captured(1), m.captured(2)};
  if (m.capturedLength(3) > 0) parts.push_back(m.captured(3));
  int day = 0, month = 0, year = Today.year();
  bool yearGiven = false;
  int yearDigits = 4;
  // Without a year the two numbers are day and month in their order.
  const QString used = parts.size() == 3 ? order : QString(order).remove(QLatin1Char('y'));
  for (size_t i = 0; i < parts.size(); ++i) {
    const int n = parts[i].toInt();
    switch (used.at(static_cast<qsizetype>(i)).toLatin1()) {
      case 'd': day = n; break;
      case 'M': month = n; break;
      default:
        year = n;
        yearGiven = true;
        // The digit count as typed decides the century step below: "07" has two digits and "0007"
        // has four.
        yearDigits = static_cast<int>(parts[i].size());
    }
  }
  if (yearGiven && yearDigits <= 2) {
    // Within 50 years of today.
    const int pivot = Today.year() - 50;
    // This shifts the year into the pivot's century, then up one century if it falls before the
    // pivot. With Today in 2025 the pivot is 1975, so 30 gives 2030, 80 gives 1980 and 7 gives
    // 2007.
    year += pivot - pivot % 100;
    if (year < pivot) year += 100;
  }
  const QDate d(year, month, day);
  // A day or month out of range, such as month 13, gives an invalid date rather than one rolled
  // over into the next month.
  return d.isValid() ? d : QDate();
}

QString TLnz2Regional::FormatTime(const QTime& Time) const { return QLocale::c().toString(Time, LongTimeFormat); }

QString TLnz2Regional::FormatDateTime(const QDateTime& When) const {
  return FormatDate(When.date()) + QLatin1Char(' ') + FormatTime(When.time());
}

// An invalid date counts as 0, the serial that stands for no date.
double DateToSerial(const QDate& Date) { return Date.isValid() ? static_cast<double>(kSerialOrigin.daysTo(Date)) : 0.0; }

double DateTimeToSerial(const QDateTime& When) {
  return DateToSerial(When.date()) + When.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime SerialToDateTime(double Serial) {
  // A non-finite or very large serial gives an invalid date-time rather than an overflowing day
  // count.
  if (!std::isfinite(Serial) || std::fabs(Serial) > 3e6) return {};
  const double days = std::floor(Serial);
  // The fraction is rounded to whole milliseconds. A fraction that rounds up to a full day is held
  // at 23:59:59.999 instead of spilling into the next day.
  const int ms = static_cast<int>(std::lround((Serial - days) * 86400000.0));
  QDateTime t(kSerialOrigin.addDays(static_cast<qint64>(days)), QTime(0, 0));
  return t.addMSecs(std::min(ms, 86399999));
}
