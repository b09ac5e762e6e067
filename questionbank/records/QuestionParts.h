#pragma once
#include "QuestionTables.h"

#include <QString>
#include <array>

// One content part of a question as the editor and the question record hand it over.
//   PlainText    the part as typed, when its box holds no embedded object; a non-empty PlainText
//                marks the part as plain
//   RtfText      the part as RTF when its box holds an embedded object (PlainText is then "")
//   PictureName  after a load of a plain part, its picture column; read by nothing else
// Reading rule for everyone: PlainText first; when it is empty the part is RtfText (which may be
// empty too: an empty part).
struct QuestionPartBuffer {
    QString PlainText;
    QString RtfText;
    QString PictureName;

    bool isRich() const { return PlainText.isEmpty() && !RtfText.isEmpty(); }
    void clear() { PlainText.clear(); RtfText.clear(); PictureName.clear(); }
    bool operator==(const QuestionPartBuffer &) const = default;
};

// The seventeen content buffers shared by the question editor and its question record; answer
// parts of several types share one buffer (Answer: types 6, 8, 9 and 10). They start empty.
struct QuestionParts {
    QuestionPartBuffer &operator[](QuestionTables::Buffer b) { return m_buffers[std::size_t(b)]; }
    const QuestionPartBuffer &operator[](QuestionTables::Buffer b) const { return m_buffers[std::size_t(b)]; }

    QuestionPartBuffer &QuestionText() { return (*this)[QuestionTables::Buffer::QuestionText]; }
    QuestionPartBuffer &ExplainText() { return (*this)[QuestionTables::Buffer::ExplainText]; }
    // The buffer of a part of a type (question text, explanation, option or answer).
    QuestionPartBuffer &of(const QuestionTables::Part &part) { return (*this)[part.buffer]; }

    void clearAll()
    {
        for (QuestionPartBuffer &b : m_buffers)
            b.clear();
    }

private:
    std::array<QuestionPartBuffer, QuestionTables::BufferCount> m_buffers;
};

extern QuestionParts g_QuestionParts;
