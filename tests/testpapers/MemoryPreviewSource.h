/*
 * Answers the preview's four kinds of question from hashes and records each request before the
 * lookup, so a test can check both what was shown and how often the source was asked. Rows and
 * rich parts go in through the add methods, pictures straight into the public hash. A lookup that
 * finds nothing still counts as a read and returns a default-constructed value.
 */
#pragma once
// A preview source that keeps questions and pictures in memory and counts what is read.
#include "QuestionBankSchema.h"
#include "clsTestPaperPreview.h"

#include <QStringList>

// Questions and pictures kept in memory; the types are the ten built-in ones.
class MemoryPreviewSource : public PaperPreviewSource {
public:
    MemoryPreviewSource()
    {
        for (const BuiltInQuestionType &t : builtInQuestionTypes())
            types.insert(QString::number(t.no), {t.table, t.name});
    }
    QuestionType questionType(const QString &typeNo) override
    {
        ++typeReads;
        // Blanks around the number are ignored here, but not in the question lookups below.
        return types.value(typeNo.trimmed());
    }
    QHash<QString, QString> question(const QString &table, const QString &questionNo) override
    {
        ++questionReads;
        // The key must be built exactly as add builds it: lower-cased table, a bar, then the
        // number unchanged.
        return questions.value(table.toLower() + '|' + questionNo);
    }
    QImage picture(const QString &name) override
    {
        pictureReads << name;
        return pictures.value(name);
    }
    QHash<QString, QString> richParts(const QString &table, const QString &questionNo) override
    {
        ++richReads;
        return rich.value(table.toLower() + '|' + questionNo);
    }
    void addRich(const QString &table, const QString &no, const QHash<QString, QString> &fields)
    {
        QHash<QString, QString> lower;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            lower.insert(it.key().toLower(), it.value());
        rich.insert(table.toLower() + '|' + no, lower);
    }
    void add(const QString &table, const QString &no, const QHash<QString, QString> &fields)
    {
        // Field names are stored in lower case, so readers must ask for them in lower case.
        QHash<QString, QString> lower;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            lower.insert(it.key().toLower(), it.value());
        questions.insert(table.toLower() + '|' + no, lower);
    }

    QHash<QString, QuestionType> types;
    QHash<QString, QHash<QString, QString>> questions;
    QHash<QString, QHash<QString, QString>> rich;
    QHash<QString, QImage> pictures;
    int richReads = 0;
    int typeReads = 0;
    int questionReads = 0;
    QStringList pictureReads;
};

