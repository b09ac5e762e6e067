#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// A profile file of sections and "key=value" lines, such as Config.ini in the program folder.
// Section and key names are matched without regard to case; values are plain text (blanks
// around them are dropped, one pair of enclosing quotes is removed). Lines the class does not
// understand, comments and the order of the file are kept as they stand when it is written.
// Writing replaces the whole file in one step, so a crash never leaves half a file behind.
class IniFile {
public:
    explicit IniFile(QString path);

    // The file in the program folder that holds the program's own settings.
    static IniFile config();

    const QString &path() const { return m_path; }

    // Reads the file. A missing file reads as empty; one that exists but cannot be read reads as
    // empty and returns false.
    bool load();
    // Writes the file atomically. Returns false when it could not be written.
    bool save() const;

    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool contains(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void remove(const QString &section, const QString &key);
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // One-call forms: read the file, or read, change and write it.
    static QString read(const QString &path, const QString &section, const QString &key,
                        const QString &defaultValue = {});
    static bool write(const QString &path, const QString &section, const QString &key,
                      const QString &value);

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString raw;     // the line as read (kept for Other lines)
        QString name;    // section name or key
        QString value;   // entry value
    };
    int findSection(const QString &section) const;           // index of the section line, or -1
    int sectionEnd(int sectionLine) const;                    // index after its last line
    int findEntry(const QString &section, const QString &key) const;

    QString m_path;
    QList<Line> m_lines;
};
