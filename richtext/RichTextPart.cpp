/*
 * Keeps a part's stored RTF beside what writeRtf gave right after reading, and compares a fresh
 * writing with the latter to decide whether the stored bytes can be returned.
 */
#include "RichTextPart.h"

#include "RtfWriter.h"

namespace richtext {

ReadReport RichTextPart::load(const QByteArray &rtf, QTextDocument *doc, const ReadOptions &options)
{
    const ReadReport report = readRtf(rtf, doc, options);
    m_original = rtf;
    // Must be taken before any edit, as it is the baseline for later comparisons.
    m_asWritten = writeRtf(*doc);
    m_loaded = true;
    return report;
}

void RichTextPart::clear()
{
    m_original.clear();
    m_asWritten.clear();
    m_loaded = false;
}

bool RichTextPart::isUnchanged(const QTextDocument &doc) const
{
    return m_loaded && writeRtf(doc) == m_asWritten;
}

QByteArray RichTextPart::save(const QTextDocument &doc) const
{
    QByteArray now = writeRtf(doc);
    if (m_loaded && now == m_asWritten)
        return m_original;
    return now;
}

} // namespace richtext
