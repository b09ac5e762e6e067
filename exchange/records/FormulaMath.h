#pragma once
#include <QString>
#include <optional>

namespace exchange {

// Word's own math markup (one <m:oMath> element, prefixes m: and w:) for a formula object's
// source in the program's small LaTeX-like language: superscripts and subscripts, \frac, \sqrt
// with or without its index, \left ... \right brackets, matrices (matrix, pmatrix, bmatrix,
// vmatrix), Greek letters, operators and relations, large operators, function names and \text.
// plainText receives the formula as linear text.
//
// nullopt when the source cannot be expressed faithfully (an unknown command, unbalanced braces,
// nesting deeper than the document can reasonably show, an empty source); the caller writes the
// formula's picture instead.
std::optional<QString> formulaToOmml(const QString &source, QString *plainText = nullptr);

} // namespace exchange

namespace exchange {

// The formula language's command for one character of a formula ("α" gives "alpha", "≤" "leq"),
// empty when the character is written as itself. The inverse of the symbols the markup above
// turns commands into.
QString formulaCommandForSymbol(const QString &character);

// Whether the formula language writes the name as an upright function command ("sin", "log",
// "lim" ...), as in \sin x.
bool isFormulaFunctionName(const QString &name);

} // namespace exchange
