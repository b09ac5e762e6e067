#pragma once
#include "FormRegistry.h"
#include "RecordBase.h"
#include "clsQuery.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QDataWidgetMapper;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolBar;
class RecordSetModel;
namespace Menlatch { class ctrlButtonTabMenu; }

// The base of every data window: a window that drives one record class (RecordBase) with a List
// page (a grid over the record class's list) and a Detail page (the current record's fields),
// switched by two button-tab headers. The base carries the whole behaviour once:
//
//  - the standard toolbar, its buttons switched per page; toolbar clicks and the function keys
//    (F1 help, F5 new, F6/F12 edit, F7 delete, F2 save, F3 query, F4 refresh, F8 print, F9 preview, F11
//    back to the list, Esc close) reach one command routine; the keys act whatever the buttons
//    show and each command checks the page itself
//  - the state label ("新增状态" / "修改状态") while the Detail page is shown
//  - the save question ("资料已经更改过，是否要保存？", Yes / No / Cancel) on every way out of a
//    changed record: the List header, F11, New, closing the window; Cancel keeps the user where he
//    was, Yes saves first and stays when the save fails
//  - the grid: standard style, sorting by a heading click through the record class, Enter or a
//    double click opening the current row, column widths from Config.ini, written back at close
//    only when the user resized a column
//  - the fields: bound to the record's columns with QDataWidgetMapper (a read fills them, an edit
//    goes into the record at once and re-evaluates Save), Enter and the arrows walking them in tab
//    order, byte limits from each column's width, the failing field focused after a check
//  - the texts of the catalogue by the window's name: title, tab headers, toolbar, grid
//    headings, labels
//
// A window derives, builds its fields in detailFrame(), names its record class, columns and
// fields, and calls finishSetUp(); see docs/architecture.md, "How to add a data window".
class DataWindow : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    enum Page { ListPage = 0, DetailPage = 1, HiddenPage = 2 };

    // windowName: the object name, by which the registry and the catalogue know the window.
    explicit DataWindow(const QString &windowName, QWidget *parent = nullptr);
    ~DataWindow() override;

    // What the window needs to show its list and its detail page without scrolling.
    QSize sizeHint() const override;

    // "List" shows the window on the page it is on and hides the state label; other statuses do
    // nothing unless a window overrides this.
    bool ShowMe(const QString &status, const QVariantList &params) override;

    RecordBase *record() const { return m_record; }
    QToolBar *toolbar() const { return m_toolbar; }
    QTableView *grid() const { return m_grid; }
    RecordSetModel *gridModel() const { return m_gridModel; }
    QFrame *detailFrame() const { return m_frame; }
    QLabel *stateLabel() const { return m_stateLabel; }
    // The row of the tab headers and the state label, for controls a window adds beside them.
    QHBoxLayout *headerBar() const { return m_headers; }
    Menlatch::ctrlButtonTabMenu *tabHeader(int index) const;
    int currentPage() const { return m_page; }
    int recordCountShown() const { return m_recordCount; }

    // A command word of the toolbar or a function key: "new", "modify", "edit", "delete", "save",
    // "query", "refresh", "print", "preview", "help", "quit", "list".
    virtual void runCommand(const QString &word);
    // The tab handler: 0 List, 1 Detail (asks the save question when leaving the Detail page), 2
    // the hidden page when the window has one (from there only the List page is chosen).
    virtual void selectPage(int index);
    // Enables Save exactly when the window holds unsaved changes (any page but the List page).
    virtual void Modified();
    // Whether the window holds unsaved changes: by default those of the record.
    virtual bool hasUnsavedChanges() const;
    // Validates and saves the record (any page but the List page); true when saved.
    virtual bool SaveData();
    // The save question; true means "go on" (nothing changed, No, or Yes with a successful save).
    bool AskSaveChanges();
    // The question asked when the user leaves the Detail page for the List page or closes the
    // window: by default the save question; true means "go on".
    virtual bool leaveDetailPage() { return AskSaveChanges(); }
    // Opens the current row on the Detail page (List page only).
    void EditCurrentRow();
    // A new record on the Detail page, after the save question when the Detail page holds changes.
    // For windows whose New adds records.
    void startNewRecord();

protected:
    // --- set-up, in the derived window's constructor ---
    void setRecord(RecordBase *record);                    // the window owns it
    // The list's columns in grid order (fields of the list's rows).
    void setGridColumns(const QStringList &fields);
    // A field that shows a column; tabIndex places it in the Enter/arrow walk. A text field gets the
    // column's width as its byte limit unless it declares one.
    void bindField(QWidget *field, const QString &column, int tabIndex);
    // A field outside the record (buttons, pickers) that takes part in the walk.
    void addToWalk(QWidget *field, int tabIndex);
    // A third page behind a third tab header (ctrlButtonTabMenu_2) that stays hidden: the page is
    // shown only by selectPage(HiddenPage). The window owns the page.
    void addHiddenPage(QWidget *page);
    QWidget *hiddenPage() const { return m_hiddenPage; }
    // A label on the Detail page named as the catalogue knows it (its text comes from there), in the
    // grid at row and column; design is its text until the catalogue's is applied (else its name).
    QLabel *addNamedLabel(QGridLayout *grid, const QString &name, int row, int column = 0,
                          Qt::Alignment alignment = Qt::AlignRight | Qt::AlignTop, const QString &design = QString());
    // The field that takes the focus on the Detail page.
    void setFirstField(QWidget *field) { m_firstField = field; }
    // Buttons enabled on each page (keys "New" ... "Help"; the rest are disabled, Quit stays on).
    void setPageButtons(const QStringList &listPage, const QStringList &detailPage);
    // Applies limits, grid style and widths, texts, binds the list and shows the List page.
    void finishSetUp();

    // --- what a window may change ---
    // Binds the list: by default every row of the record class's table.
    virtual void BindGrid();
    virtual void NewCommand() {}
    virtual void DeleteCommand() {}
    virtual void PrintCommand() {}
    virtual void PreviewCommand() {}
    // The query key: the query builder over the list's fields; its condition becomes the list's
    // filter (the refresh key clears it).
    virtual void QueryList();
    // A column the query builder compares as a date (dates are stored as text) or a number.
    void setQueryFieldKind(const QString &column, clsQuery::FieldKind kind);
    // Clears the filter and binds the list again.
    virtual void RefreshList();
    // Reads the current (or new) record into the fields.
    virtual void ShowRecord();
    // After an existing record was read on the way to the Detail page: false keeps the List page
    // (the window has told the user why).
    virtual bool mayOpenRecord() { return true; }
    // The buttons and the focus of a page.
    virtual void SetToolbarForPage(int page);
    // The width (pixels) a list column gets while Config.ini holds none for it; 0: the standard one.
    virtual int unstoredColumnWidth(int column) const
    {
        Q_UNUSED(column);
        return 0;
    }

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void fieldEdited();

private:
    void applyTexts();
    void focusField(const QString &control);
    void showError(const QString &routine, const QString &description);
    void rememberWidths();
    void applyWidths();

    QString m_name;
    RecordBase *m_record = nullptr;
    QToolBar *m_toolbar = nullptr;
    QTableView *m_grid = nullptr;
    RecordSetModel *m_gridModel = nullptr;
    QFrame *m_frame = nullptr;
    QScrollArea *m_detailScroll = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_stateLabel = nullptr;
    QHBoxLayout *m_headers = nullptr;
    Menlatch::ctrlButtonTabMenu *m_tabs[3] = {nullptr, nullptr, nullptr};
    QWidget *m_hiddenPage = nullptr;
    QDataWidgetMapper *m_mapper = nullptr;
    QPointer<QWidget> m_firstField;
    QStringList m_gridColumns;
    QStringList m_listButtons;
    QStringList m_detailButtons;
    int m_page = ListPage;
    int m_recordCount = 0;
    int m_firstIndex = -1;
    int m_lastIndex = -1;
    bool m_columnsSet = false;
    bool m_populating = false;
    bool m_headerClicked = false;
    bool m_rightButton = false;
    bool m_widthsChanged = false;
    bool m_applyingWidths = false;
    QList<int> m_widths;
    QHash<QString, clsQuery::FieldKind> m_queryKinds;
};
