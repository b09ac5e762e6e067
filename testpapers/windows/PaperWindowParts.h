#pragma once
#include <QString>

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
class QTableView;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Pieces the paper windows share: the properties page, the edit grids' look, committing a cell
// being typed in, the library tree shown from a CompositionTree, and moving an item of the
// type-order list.
namespace PaperWindowParts {

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The properties page of a paper window (tdbctn1): the fields' frame fraBaseData with a label
// before each field, and beside it the type-order list lstOrder with its move keys. The window adds
// its rows in the order they stand (the fields every paper has come ready made, its own through
// addRow), then the order column, and puts page() where it belongs.
class PropertiesPage {
public:
    explicit PropertiesPage(QWidget *parent);

    QWidget *page() const { return m_page; }
    QGroupBox *frame() const { return m_frame; }

    // A row: the label named labelName, the field, and extra beside the field when given.
    void addRow(const char *labelName, QWidget *field, QWidget *extra = nullptr);

    // The kind of paper (cboTestPaperType).
    QComboBox *addKindRow();
    // The paper's name (txtTestPaperName), 50 characters at most.
    QLineEdit *addNameRow();
    // The difficulty (cboDegree), typed or chosen from 0 to 5.
    QComboBox *addDegreeRow();
    // When the paper is valid from and until: a date with its calendar and a time each.
    void addValidityRows(QDateEdit *&fromDate, QTimeEdit *&fromTime, QDateEdit *&untilDate, QTimeEdit *&untilTime);
    // The total and the pass score, both 16-bit as stored.
    void addScoreRows(QSpinBox *&total, QSpinBox *&pass);
    // The remark (txtRemark), 150 characters at most.
    QLineEdit *addRemarkRow();

    // Closes the rows and puts the type-order column beside them.
    void addOrderColumn(QListWidget *&order, QPushButton *&moveUp, QPushButton *&moveDown);

    // For the window's event filter: focus entering the name or the remark selects its text to the
    // end, entering the total score selects its value.
    static void selectOnFocusIn(QWidget *window, QObject *watched, QEvent *event, QLineEdit *name, QLineEdit *remark,
                                QSpinBox *total);

private:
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

// Moves the current item step places (-1 up, 1 down) and keeps it current; false when there is no
// current item or it stands at that end.
bool moveCurrentItem(QListWidget *list, int step);

} // namespace PaperWindowParts
