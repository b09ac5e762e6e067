#pragma once
#include <QString>
#include <optional>

namespace exchange {

// The formula source, in the program's small LaTeX-like language, of a formula in Word's own math
// markup (one <m:oMath> element with the prefixes m: and w:, as the document reader keeps it):
// fractions, superscripts and subscripts, roots, brackets, matrices, large operators with their
// limits, function names, Greek letters and operators; upright text becomes \text{...}. Accents,
// bars and boxes keep the formula under them.
//
// The source always reads back through formulaToOmml; nullopt when the markup is not well-formed,
// holds nothing, or says something the language cannot (the caller then keeps the formula's text).
std::optional<QString> ommlToFormula(const QString &mathXml);

} // namespace exchange
