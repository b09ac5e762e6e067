#pragma once
#include "modLanguageTexts.h"

#include <QString>
#include <stdexcept>

class QObject;
class QWidget;
class QAbstractItemView;
class QTabWidget;
class QTableWidget;

// The catalogue's texts put on windows: captions, menu texts, grid headings, tab texts and fixed
// lists, in Simplified Chinese (code page 936) or Traditional Chinese (code page 950). The texts
// themselves and the messages are the catalogue's (modLanguageTexts.h, quorin_texts), which this
// header brings along.
//
// The code page is read through CodePage::current() on every call; nothing is remembered between
// calls. On any other code page the Apply... routines leave every control as it is.
//
// The catalogue knows windows by name only; it never includes a window's header. How a window
// must name its parts so that the catalogue finds them:
//
//  * A window's name is its objectName() ("frmUser", "MDIMainForm").
//  * A control is a descendant QObject of the window whose objectName() equals the control name,
//    letter case not counting ("cmdOk" answers to "cmdOK"). Menu items are QActions or QMenus with
//    the item name as objectName (QActions must be children of the window, directly or through a
//    menu, tool bar or other child).
//  * A member of a control array is named "<array>_<index>": the headers of the button-tab array
//    are "ctrlButtonTabMenu_0", "ctrlButtonTabMenu_1", "ctrlButtonTabMenu_2"; the true-or-false
//    options are "optYesNo_0" and "optYesNo_1".
//  * A tool-bar button is a QAction in the tool bar's actions() whose objectName() is the button's
//    key ("New", "Modify", ..., "Quit"; on the main window "NewUser", "NewLibrary", ...), letter
//    case not counting.
//  * A status-bar panel is a widget inside the QStatusBar whose objectName() is the panel's key
//    ("Company", "Operator"), letter case not counting.
//  * A caption is set according to the control's kind: QAction::setText, QMenu::setTitle,
//    QGroupBox::setTitle, QLabel::setText, QAbstractButton::setText; any other control must have a
//    writable Qt property named "Caption" (case not counting), "text" or "title" (the button-tab
//    control's "Caption").
//  * Grid headings are the horizontal header data of the column (QTableWidget header items, or
//    QAbstractItemModel::setHeaderData on the view's model, which must accept it); tab texts are
//    QTabWidget tab texts; question-grid texts are QTableWidget items of row 0; combo lists are
//    QComboBox items.
//
// Errors: the routines catch nothing. An entry that names a control, key, column, tab or cell the
// window lacks ends the routine there with ElementNotFound; the texts set before it stay set. The
// caller's load routine receives the error.
namespace modLanguage {

// A control, key or index that an entry names and the window lacks (or a control whose caption
// cannot be set). number() is the platform's "element not found" number.
class ElementNotFound : public std::runtime_error {
public:
    ElementNotFound(const QString &window, const QString &element);
    static constexpr int Number = 35601;
    int number() const { return Number; }
    QString source() const { return QStringLiteral("modLanguage"); }
    const QString &description() const { return m_description; }
    const QString &window() const { return m_window; }
    const QString &element() const { return m_element; }

private:
    QString m_window;
    QString m_element;
    QString m_description;
};

// Main window (objectName "MDIMainForm"): menu captions, side-panel headers and exit label.
void ApplyMainMenuTexts(QWidget *mainWindow);
void ApplyNavigationPanelText(QWidget *mainWindow);  // ctrlNavigationTop, lblNavigationButton
void ApplyHelpPanelText(QWidget *mainWindow);        // ctrlHelpTop, lblHelpButton
void ApplyToolbarPanelText(QWidget *mainWindow);     // lblToolbarButton
void ApplyExitText(QWidget *mainWindow);             // lblExit

// The main window's status bar: panels "Company" (copyright notice) and "Operator".
void ApplyStatusBarTexts(QWidget *statusBar);

// Tool-bar button captions. setName "" is the standard tool bar of the data windows,
// "MDIMainForm" the main window's; compared exactly, any other name changes nothing.
void ApplyToolbarTexts(QWidget *toolbar, const QString &setName);

// Button-tab headers ctrlButtonTabMenu_0.._2 of the window (window name ignoring case).
void ApplyTabHeaderTexts(QWidget *window);

// Column headings of a list grid (window name exact; for some windows the grid's objectName picks
// the list).
void ApplyGridColumnTexts(const QString &windowName, QAbstractItemView *grid);
// The same for the headings the catalogue holds under another grid name (the lookup dialog's one
// grid shows the rows of several lookups, each with headings of its own).
void ApplyGridColumnTexts(const QString &windowName, const QString &gridName, QAbstractItemView *grid);

// Tab texts of a tabbed container (window name exact).
void ApplySSTabTexts(const QString &windowName, QTabWidget *tabs);

// optYesNo_0 / optYesNo_1 of the question window (window name exact).
void ApplyOptionTexts(QWidget *window);

// Frame titles (window name exact).
void ApplyFrameTexts(QWidget *window);

// Cells of row 0 of a question grid (window name exact).
void ApplyQuestionGridTexts(const QString &windowName, QTableWidget *grid);

// Label captions (window name ignoring case).
void ApplyLabelTexts(QWidget *window);

// Command-button captions (window name exact).
void ApplyButtonTexts(QWidget *window);

// Fixed drop-down lists: cleared, filled and set to the first item (window name exact).
void FillComboTexts(QWidget *window);

} // namespace modLanguage
