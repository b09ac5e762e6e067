#pragma once
#include "QuestionTables.h"

#include <QString>

// The question editor's rich boxes as the question record's change test reads them: for each
// content buffer, the box that shows it for the current type (the Answer buffer is the answer box
// of the current type: short answer, calculation, experiment or drawing).
class QuestionBoxes {
public:
    virtual ~QuestionBoxes() = default;
    // Embedded objects (formulas, pictures) in the box.
    virtual int objectCount(QuestionTables::Buffer buffer) const = 0;
    // The box's plain text, exactly as typed.
    virtual QString text(QuestionTables::Buffer buffer) const = 0;
    // The box's whole content as RTF.
    virtual QString rtf(QuestionTables::Buffer buffer) const = 0;
};
