#pragma once
#include <QFrame>
#include <functional>

class QCheckBox;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class RowSet;

// The rights page of the user and group windows (tdbctnRight): the allow-add boxes and, on the
// tabs of SSTab1, the rights grids of groups, test papers, libraries (beside a tree of the
// question libraries to tick), windows and exams. Its tab header stays hidden, so users do not
// reach it; the permissions the program enforces are the user levels.
class RightsPage : public QFrame {
    Q_OBJECT
public:
    enum { LibraryTab = 2 };

    // windowName: the window whose catalogue texts and saved column widths the page uses.
    RightsPage(const QString &windowName, QWidget *parent);

    QCheckBox *chkAddPaper = nullptr;
    QCheckBox *chkAddGroup = nullptr;
    QCheckBox *chkAddExamine = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QTableView *tdbgGroup = nullptr;
    QTableView *tdbgTestPaper = nullptr;
    QTableView *tdbgLibrary = nullptr;
    QTableView *tdbgForm = nullptr;
    QTableView *tdbgExamine = nullptr;
    QTreeWidget *tvwQuestionLibrary = nullptr;

    // The grid of one FunctionType (1 windows, 2 libraries, 3 groups, 4 papers, 5 exams).
    QTableView *grid(int functionType) const;
    // Shows the five row sets (null leaves a grid empty) and the allow-add flags.
    void bind(const std::function<RowSet *(int functionType)> &gridOf, bool addPaper, bool addGroup, bool addExamine);
    // Fills the tree with the question libraries; library nodes get a tick box.
    void buildLibraryTree();
    // The library tab: every tick cleared, then the libraries of the library grid ticked and their
    // display paths written into the grid.
    void markLibraries();
    // Column widths: the six grids' widths are kept under the window's name.
    void loadWidths();
    void saveWidths();
    bool widthsChanged() const { return m_widthsChanged; }
    void applyTexts();

    // The display path of a library node: a library of level 3 is shown as its parent's name,
    // "→" and its own name; a library of any other level by its own name.
    static QString GetLibraryPath(const QTreeWidgetItem *node);
    // The library number of a node key "Library_<No>_<Level>"; "" for a node that is no library
    // (level 1 or less).
    static QString libraryNoOf(const QTreeWidgetItem *node);

signals:
    void libraryTicked(const QString &libraryNo, const QString &path);
    void libraryUnticked(const QString &libraryNo);
    void allowAddChanged(bool addPaper, bool addGroup, bool addExamine);
    // A cell of a rights grid was changed by the user.
    void gridEdited();

private:
    void nodeChanged(QTreeWidgetItem *item, int column);

    QString m_windowName;
    bool m_marking = false;
    bool m_widthsChanged = false;
};
