#pragma once
#include <QDialog>
#include <QHash>

class QKeyEvent;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The library picker: the whole library tree with a check box at every node, at most one ticked.
// The result is the number of the library ticked last during this showing, or "" when none was
// ticked or the dialog was closed with Close (Esc). Libraries are told apart by number: node keys
// are "A_" + the library's number, names are only shown.
//
//     const QString no = frmSelectLibrary::Select(this, caption, currentParentNo);
//     if (!no.isEmpty()) ...
class frmSelectLibrary : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectLibrary(QWidget *parent = nullptr);

    // On entry the library to tick when the dialog opens (its number; a name counts when exactly
    // one library carries it); afterwards the result.
    QString g_ReturnLibraryName;
    // Ticks the node of g_ReturnLibraryName.
    void g_CheckNode();
    // Always empty; kept for callers of the older interface.
    QString ReturnLibraryNo() const { return {}; }

    // Shows the dialog modally; the result starts empty unless g_CheckNode ticked a node.
    int exec() override;

    QTreeWidget *tree() const { return tvwQuestionLibrary; }
    QTreeWidgetItem *node(const QString &libraryNo) const;
    QPushButton *selectButton() const { return cmdSelect; }
    QPushButton *exitButton() const { return cmdExit; }

    static QString Select(QWidget *parent, const QString &caption, const QString &libraryNo);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillTree();
    void nodeChanged(QTreeWidgetItem *item);

    QTreeWidget *tvwQuestionLibrary = nullptr;
    QPushButton *cmdSelect = nullptr;
    QPushButton *cmdExit = nullptr;
    QHash<QString, QTreeWidgetItem *> m_nodes;   // by lower-case library number
    QTreeWidgetItem *m_ticked = nullptr;
    QString m_result;
    bool m_ticking = false;
};
