#pragma once
#include <QString>
#include <initializer_list>

class CompositionTree;
class QEvent;
class QObject;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class RecordSetModel;

// What the paper windows share: the properties page and its fields, the edit grids' look,
// committing a cell being typed in, the library tree shown from a CompositionTree beside the grids,
// moving an item of the type-order list, the button bar, the window's texts, its showing, the
// question viewer and letting the grids go.
namespace PaperWindowParts {

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The fields every paper's properties page has. A paper window holds them as its own (it derives
// from this) and the PropertiesPage makes them.
struct PropertyFields {
    QGroupBox *fraBaseData = nullptr;
    QComboBox *cboTestPaperType = nullptr;
    QLineEdit *txtTestPaperName = nullptr;
    QComboBox *cboDegree = nullptr;
    QDateEdit *tdbdtValidate = nullptr;
    QTimeEdit *tdbtmValidate = nullptr;
    QDateEdit *tdbdtInvalidTime = nullptr;
    QTimeEdit *tdbtmInvalidTime = nullptr;
    QSpinBox *tdbnbTatol = nullptr;
    QSpinBox *tdbnbPassNumeric = nullptr;
    QLineEdit *txtRemark = nullptr;
    QListWidget *lstOrder = nullptr;
    QPushButton *cmdMovePrevious = nullptr;
    QPushButton *cmdMoveNext = nullptr;
};

// The properties page of a paper window (tdbctn1): the fields' frame fraBaseData with a label
// before each field, and beside it the type-order list lstOrder with its move keys. Every page
// starts with the kind and the name; the window adds the other rows in the order they stand (the
// fields every paper has come ready made, its own through addRow), then the order column, and puts
// page() where it belongs.
class PropertiesPage {
public:
    // The page with the frame, the kind of paper (cboTestPaperType) and the paper's name
    // (txtTestPaperName, 50 characters at most).
    PropertiesPage(QWidget *parent, PropertyFields &fields);

    QWidget *page() const { return m_page; }

    // A row: the label named labelName, the field, and extra beside the field when given.
    void addRow(const char *labelName, QWidget *field, QWidget *extra = nullptr);

    // The difficulty (cboDegree), typed or chosen from 0 to 5.
    void addDegreeRow();
    // When the paper is valid from and until: a date with its calendar and a time each.
    void addValidityRows();
    // The total and the pass score, both 16-bit as stored.
    void addScoreRows();
    // The remark (txtRemark), 150 characters at most.
    void addRemarkRow();

    // Closes the rows and puts the type-order column beside them.
    void addOrderColumn();

    // For the window's event filter: focus entering the name or the remark selects its text to the
    // end, entering the total score selects its value.
    static void selectOnFocusIn(QWidget *window, QObject *watched, QEvent *event, const PropertyFields &fields);

private:
    PropertyFields &m_fields;
    QWidget *m_page;
    QHBoxLayout *m_columns;
    QGroupBox *m_frame;
    QGridLayout *m_form;
    int m_row = 0;
};

// A grid whose cells are edited in place (the current cell marked).
QTableView *editGrid(QWidget *parent, const char *name);

// Commits the cell the user is typing in, as leaving the cell would.
void commitPendingEdit(QTableView *grid);

// A number as the user may type one: digits with an optional sign, point and exponent.
bool isNumeric(const QString &value);

// The tree widget anew from the tree (each item knows its node); the root and the library set open.
void fillTree(QTreeWidget *widget, const CompositionTree &tree);
// Every item shows the tick its node holds.
void showTicks(QTreeWidget *widget, const CompositionTree &tree);
// The node an item shows.
int nodeOf(const QTreeWidgetItem *item);

// The library tree tvwQuestionLibrary at the left of the splitter, without a header and 80 pixels
// wide at the least.
QTreeWidget *libraryTree(QSplitter *split);
// Puts side at the right of the library tree with three times its share of the width; neither
// collapses.
void besideTree(QSplitter *split, QWidget *side);

// Moves the current item step places (-1 up, 1 down) and keeps it current; false when there is no
// current item or it stands at that end.
bool moveCurrentItem(QListWidget *list, int step);

struct BarButton {
    QPushButton **button;
    const char *name;
};
// The window's buttons in its bar, made and named in the order given, side by side at the bar's
// right end.
void placeButtons(QWidget *bar, std::initializer_list<BarButton> buttons);

// The window's caption and the catalogue's texts under name for its grids' headings, its tab
// pages (when given), frames, labels, buttons and lists; a control the catalogue names but the
// window lacks is told as an error of InitForm.
void applyTexts(QWidget *window, const QString &name, std::initializer_list<QTableView *> grids,
                QTabWidget *tabs = nullptr);

// Shows the window with its workspace frame and makes it the active one.
void showWindow(QWidget *window);

// The question viewer over the window, modal, on the question of that library and type.
void showQuestionDetail(QWidget *owner, const QString &library, const QString &questionNo, const QString &typeNo);

// Lets the grids' models go of their row sets, before the record or engine that owns the sets goes.
void unbindModels(std::initializer_list<RecordSetModel *> models);

} // namespace PaperWindowParts
