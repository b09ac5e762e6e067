#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The ANSI code page decides which Chinese script the program speaks and how text widths are
// counted (a Chinese character takes two bytes in 936 and 950). It is read through one source on
// every call, so tests can pin a page.
namespace CodePage {

constexpr int Simplified = 936;
constexpr int Traditional = 950;
constexpr int Western = 1252;

// The current ANSI code page: from LC_ALL, LC_CTYPE, LANG (zh_CN/zh_SG 936, zh_TW/zh_HK/zh_MO 950,
// anything else 1252), unless a source is installed.
int current();

// Replaces the source (nullptr restores the locale reading). Tests use this to pin a page.
void setSource(std::function<int()> source);

// The page in which text widths are counted: the page of the open database (the page of the
// workstation that created it, so that every workstation sharing the database counts alike), or
// current() while no database has been opened. The text boxes, the record set's check before
// sending and the database's own constraint all count in this page.
int widthPage();
// Set by the connection when it opens a database (0 = none open).
void setDatabasePage(int page);

// Reads a page from a locale name such as "zh_CN.UTF-8".
int fromLocaleName(const QString &locale);

// Bytes the text takes in the code page (characters it cannot encode count as one byte, like "?").
int byteLength(const QString &text, int codePage);
inline int byteLength(const QString &text) { return byteLength(text, widthPage()); }

// The longest start of the text that fits in maxBytes of the code page; never splits a character.
QString cutToBytes(const QString &text, int maxBytes, int codePage);
inline QString cutToBytes(const QString &text, int maxBytes) { return cutToBytes(text, maxBytes, widthPage()); }

// The characters that take two bytes in the page, as ranges of code points (first, last) in
// ascending order; every other character takes one (the pages the program speaks have no longer
// characters). This is the rule byteLength counts by, written out for a database that counts
// widths by itself (the server's cpbytes()).
QList<QPair<char32_t, char32_t>> doubleByteRanges(int codePage);

// RAII pin for tests and for code that must speak one page for a while.
class Pin {
public:
    explicit Pin(int page);
    ~Pin();
    Pin(const Pin &) = delete;
    Pin &operator=(const Pin &) = delete;
private:
    std::function<int()> m_previous;
};

} // namespace CodePage
