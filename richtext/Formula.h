#pragma once
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

class QTextCursor;
class QTextDocument;

// The formula object: a formula typed in a small LaTeX-like language, laid out and drawn here.
//
//   a^2 + b_1, x^{n+1}_{i}     superscripts and subscripts (a group in braces or one item)
//   \frac{a}{b}                fractions
//   \sqrt{x}, \sqrt[3]{x}      roots
//   \left( ... \right)         brackets that grow with their content: ( ) [ ] \{ \} | . \langle \rangle
//   \begin{matrix} a & b \\ c & d \end{matrix}   matrices (pmatrix, bmatrix, vmatrix with brackets)
//   \alpha ... \Omega          Greek letters
//   \sum \int \prod \lim \sin \cos \log ...    large operators and function names
//   \pm \times \div \cdot \leq \geq \neq \approx \infty \to \in \subset \angle \perp \parallel ...
//   \text{...}, Chinese text   upright text
//
// Letters are set in italic, digits and operators upright. Nothing a user types makes it fail:
// unknown commands are shown as their name, unbalanced braces are closed, and very long or very
// deeply nested sources are cut off with their rest shown as text.
namespace richtext {

struct FormulaPicture {
    QImage image;     // drawn at twice the screen resolution (192 dots per inch)
    QSizeF sizePt;    // the size it is shown at
};

// Font size of formulas in points.
constexpr double FormulaPointSize = 10.5;
constexpr double FormulaDotsPerInch = 192.0;

FormulaPicture renderFormula(const QString &source, double pointSize = FormulaPointSize);
// The picture as PNG bytes (the same source always gives the same bytes on one machine).
QByteArray formulaPng(const QString &source);

// Inserts a formula object at the cursor. False (nothing inserted) for a blank source.
bool insertFormula(QTextCursor &cursor, const QString &source);
// The source of the formula object right after the position, or a null string when there is none.
QString formulaSourceAt(const QTextDocument &doc, int position);
// Replaces the formula object right after the position by one drawn from the new source.
bool replaceFormula(QTextDocument *doc, int position, const QString &source);

// Lets the RTF reader draw a formula whose picture was lost. Called once by the library's users
// (the rich box does it); harmless to call again.
void installFormulaPainter();

} // namespace richtext
