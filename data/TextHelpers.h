#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>

// Small value conversions every entity class and window uses. They behave the same on every
// machine: no locale takes part, dates and numbers have one written form.

// The text look-ups return when no row matches.
inline const QString NotFoundText = QStringLiteral("Not Found");

// Leading and trailing spaces removed (only spaces; tabs and line breaks stay).
QString TrimSpaces(const QString &text);
// Trailing spaces removed (the database's text comparison ignores them, as Len() does).
QString TrimTrailingBlanks(const QString &text);

// The one case-insensitive text comparison: names of fields, keys, settings and the like.
inline bool SameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Display text of a database value or a look-up result: "" for null, for an empty value and for
// the "Not Found" sentinel (exact case, spaces around it ignored); booleans give "True"/"False",
// dates the stored date-time text; anything else its text without spaces before and after it.
QString NzText(const QVariant &value);

// Bytes of the current code page that the text takes once spaces around it are removed.
int LenBytes(const QString &text);
// The start of the text that fits in the given number of code-page bytes (a negative count
// gives ""); a character is never split.
QString LeftBytes(const QString &text, int bytes);

// The number at the start of a text, as the classic Val reads it: blanks, tabs and line feeds
// anywhere are ignored, "&H" and "&O" start hexadecimal and octal numbers, reading stops at the
// first character that cannot continue the number; 0 when there is none.
double Val(const QString &text);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);
// Integer conversions with that rounding. *ok becomes false (and the result 0) when the value is
// not finite or does not fit 16 bits (CInt) or 32 bits (CLng).
int CInt(double value, bool *ok = nullptr);
int CLng(double value, bool *ok = nullptr);

// Truth of a value: booleans as they are, numbers and numeric texts true when not 0, the texts
// "True" and "False" in any case. Anything else (null, other text) gives false with *ok false.
bool CBool(const QVariant &value, bool *ok = nullptr);

// The one written form of a date-time, used for storing and for comparing: "yyyy-MM-dd HH:mm:ss".
inline const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
QString DateTimeText(const QDateTime &value);
// Reads that form (a date alone, or 'T' between date and time, is accepted too); invalid otherwise.
QDateTime DateTimeFromText(const QString &text);

// Screen measures: 15 twips to a pixel (96 dots per inch).
constexpr double TwipsPerPixel = 15.0;
int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);
