/*
 * Holds the file as a list of classified lines and does every look-up and change on that list.
 * load() marks each line as section, entry or other; save() rebuilds the first two from their
 * parts and writes the others as read. Membership is not stored: an entry belongs to the nearest
 * section line above it, so the position in the list matters. Changes stay in memory until save().
 */
#include "IniFile.h"
#include "TextHelpers.h"

#include "AppContext.h"

#include <QFile>
#include <QSaveFile>

namespace {
QString trimBlanks(const QString &s)
{
    int b = 0, e = int(s.size());
    while (b < e && (s.at(b) == ' ' || s.at(b) == '\t'))
        ++b;
    while (e > b && (s.at(e - 1) == ' ' || s.at(e - 1) == '\t' || s.at(e - 1) == '\r'))
        --e;
    return s.mid(b, e - b);
}

// The length test keeps a lone quote mark, which both starts and ends with itself. Only the outer
// pair goes, so ''a'' becomes 'a'.
QString unquote(const QString &v)
{
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        return v.mid(1, v.size() - 2);
    return v;
}

bool sameName(const QString &a, const QString &b) { return SameText(a, b); }
} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

IniFile IniFile::config()
{
    return IniFile(AppContext::path("Config.ini"));
}

bool IniFile::load()
{
    // Cleared before anything can fail: after a failed load the list is empty, and save() would
    // then replace the file with nothing.
    m_lines.clear();
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = f.readAll();
    // A byte order mark left in place would hide the "[" of a section on the first line.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QStringList lines = QString::fromUtf8(data).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // "a\nb\n" splits into "a", "b" and an empty piece; keeping that piece would add a blank
        // line at every load and save.
        if (i == lines.size() - 1 && lines.at(i).isEmpty())
            break;   // the final newline
        Line line;
        line.raw = lines.at(i);
        if (line.raw.endsWith('\r'))
            line.raw.chop(1);
        const QString t = trimBlanks(line.raw);
        if (t.startsWith('[')) {
            int close = int(t.indexOf(']'));
            if (close > 0) {
                line.kind = Line::Section;
                line.name = trimBlanks(t.mid(1, close - 1));
            }
        } else if (!t.startsWith(';')) {
            int eq = int(t.indexOf('='));
            // The first "=" divides the line, so "a=b=c" has key "a" and value "b=c". A line that
            // starts with "=" has no key and stays as read.
            if (eq > 0) {
                line.kind = Line::Entry;
                line.name = trimBlanks(t.left(eq));
                // Trimmed before unquoting, so blanks inside the quotes remain part of the value.
                line.value = unquote(trimBlanks(t.mid(eq + 1)));
            }
        }
        m_lines.append(line);
    }
    return true;
}

bool IniFile::save() const
{
    QByteArray out;
    for (const Line &line : m_lines) {
        switch (line.kind) {
        case Line::Section: out += '[' + line.name.toUtf8() + "]\r\n"; break;
        case Line::Entry: out += line.name.toUtf8() + '=' + line.value.toUtf8() + "\r\n"; break;
        case Line::Other: out += line.raw.toUtf8() + "\r\n"; break;
        }
    }
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // A short write must not reach commit(), which would put the incomplete file in place.
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// The first match wins; a later section of the same name is not searched.
int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).kind == Line::Section && sameName(m_lines.at(i).name, section))
            return i;
    return -1;
}

// The result is exclusive: the index of the next section line, or the list's size for the last
// section.
int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && m_lines.at(i).kind != Line::Section)
        ++i;
    return i;
}

// load() stores trimmed names, so the arguments are trimmed to match.
int IniFile::findEntry(const QString &section, const QString &key) const
{
    const QString s = trimBlanks(section), k = trimBlanks(key);
    int sec = findSection(s);
    if (sec < 0)
        return -1;
    int end = sectionEnd(sec);
    for (int i = sec + 1; i < end; ++i)
        if (m_lines.at(i).kind == Line::Entry && sameName(m_lines.at(i).name, k))
            return i;
    return -1;
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    int i = findEntry(section, key);
    // The default stands for a missing key only; "key=" gives an empty string.
    return i < 0 ? defaultValue : m_lines.at(i).value;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return findEntry(section, key) >= 0;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString s = trimBlanks(section), k = trimBlanks(key);
    // A value is one line of plain text.
    QString v = value;
    // A line break inside a value would be read back as a separate line. "a\r\nb" is stored with
    // two spaces between a and b.
    v.replace('\r', ' ').replace('\n', ' ');
    int i = findEntry(s, k);
    if (i >= 0) {
        m_lines[i].value = v;
        return;
    }
    Line entry;
    entry.kind = Line::Entry;
    entry.name = k;
    entry.value = v;
    int sec = findSection(s);
    if (sec < 0) {
        Line head;
        head.kind = Line::Section;
        head.name = s;
        m_lines.append(head);
        m_lines.append(entry);
        return;
    }
    // After the section's last entry, before blank lines that separate it from the next one.
    int end = sectionEnd(sec);
    // With the section at 0, an entry at 1, a blank at 2 and the next section at 3, end moves from
    // 3 to 2. Comment lines stop the walk, and the bound keeps the entry below its section line.
    while (end > sec + 1 && m_lines.at(end - 1).kind == Line::Other && trimBlanks(m_lines.at(end - 1).raw).isEmpty())
        --end;
    m_lines.insert(end, entry);
}

// Removes the first match only, and leaves the section line even when nothing remains under it.
void IniFile::remove(const QString &section, const QString &key)
{
    int i = findEntry(section, key);
    if (i >= 0)
        m_lines.removeAt(i);
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &line : m_lines)
        if (line.kind == Line::Section)
            out.append(line.name);
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    int sec = findSection(trimBlanks(section));
    if (sec < 0)
        return out;
    int end = sectionEnd(sec);
    for (int i = sec + 1; i < end; ++i)
        if (m_lines.at(i).kind == Line::Entry)
            out.append(m_lines.at(i).name);
    return out;
}

QString IniFile::read(const QString &path, const QString &section, const QString &key, const QString &defaultValue)
{
    IniFile f(path);
    // The result is ignored because a failed load leaves the list empty, so the caller gets the
    // default.
    f.load();
    return f.value(section, key, defaultValue);
}

bool IniFile::write(const QString &path, const QString &section, const QString &key, const QString &value)
{
    IniFile f(path);
    if (!f.load())
        return false;   // never replace a file we could not read
    f.setValue(section, key, value);
    return f.save();
}
