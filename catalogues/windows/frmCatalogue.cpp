/*
 * Lays out the editing form of a catalogue window and keeps the category list in step with the
 * record. Number and name are bound fields, while Kind is handled by hand: ShowRecord splits it
 * into list rows, and ChangeKind checks and applies an edit to those rows. SetKind then joins them
 * back into the record and reports the change. Windows without categories never create the list,
 * so the category code tests lstKind first.
 */
#include "frmCatalogue.h"

#include "AppContext.h"
#include "KindList.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "clsCatalogueRecord.h"
#include "modLanguage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

frmCatalogue::frmCatalogue(const QString &windowName, clsCatalogueRecord *record, QWidget *parent)
    : DataWindow(windowName, parent), m_catalogue(record)
{
    const clsCatalogueRecord::Names &n = record->names();
    // Relies on the number column ending in "No", as the last two letters are cut unseen.
    // "PhraseNo" gives the labels "lblPhraseNo" and "lblPhraseName", although the name column is
    // PhraseContent.
    const QString stem = n.noColumn.chopped(2);   // "Knowledge", "Ability", "Phrase"

    QFrame *frame = detailFrame();
    auto *form = new QGridLayout(frame);
    addNamedLabel(form, QStringLiteral("lbl") + stem + QStringLiteral("No"), 0);
    addNamedLabel(form, QStringLiteral("lbl") + stem + QStringLiteral("Name"), 1);
    txtNo = new QLineEdit(frame);
    txtNo->setObjectName(n.noControl);
    form->addWidget(txtNo, 0, 1);
    txtName = new QPlainTextEdit(frame);
    txtName->setObjectName(n.nameControl);
    txtName->setTabChangesFocus(true);
    txtName->setFixedHeight(64);
    form->addWidget(txtName, 1, 1);

    // A number never holds an apostrophe: one typed or pasted is taken out at once.
    connect(txtNo, &QLineEdit::textChanged, this, [this](const QString &text) {
        // setText below emits textChanged again; this return ends that nested call, as the
        // apostrophes are gone by then.
        if (!text.contains(QLatin1Char('\'')))
            return;
        // Read before setText, which moves the caret to the end.
        const int caret = txtNo->cursorPosition();
        // Only apostrophes left of the caret shift it. In "1'2'3" with the caret at 4 there are
        // two, so it lands at 2 in "123", still in front of the 3.
        const int before = int(text.left(caret).count(QLatin1Char('\'')));
        txtNo->setText(QString(text).remove(QLatin1Char('\'')));
        txtNo->setCursorPosition(caret - before);
    });

    if (n.hasKind) {
        fraKind = new QGroupBox(QStringLiteral("fraKind"), frame);
        fraKind->setObjectName(QStringLiteral("fraKind"));
        auto *kinds = new QGridLayout(fraKind);
        txtKind = new QLineEdit(fraKind);
        txtKind->setObjectName(QStringLiteral("txtKind"));
        txtKind->setMaxLength(100);   // bytes of the code page, through the window's text limits
        lstKind = new QListWidget(fraKind);
        lstKind->setObjectName(QStringLiteral("lstKind"));
        lstKind->setSelectionMode(QAbstractItemView::SingleSelection);
        auto button = [&](const char *name) {
            auto *b = new QPushButton(QString::fromLatin1(name), fraKind);
            b->setObjectName(QString::fromLatin1(name));
            b->setAutoDefault(false);
            return b;
        };
        cmdNewKind = button("cmdNewKind");
        cmdDeleteKind = button("cmdDeleteKind");
        cmdModifyKind = button("cmdModifyKind");
        kinds->addWidget(txtKind, 0, 0, 1, 2);
        kinds->addWidget(lstKind, 1, 0, 4, 1);
        kinds->addWidget(cmdNewKind, 1, 1);
        kinds->addWidget(cmdDeleteKind, 2, 1);
        kinds->addWidget(cmdModifyKind, 3, 1);
        kinds->setRowStretch(4, 1);
        kinds->setColumnStretch(0, 1);
        form->addWidget(fraKind, 2, 1);
        connect(cmdNewKind, &QPushButton::clicked, this, [this] { ChangeKind(QLatin1String(KindList::NewKind)); });
        connect(cmdModifyKind, &QPushButton::clicked, this, [this] { ChangeKind(QLatin1String(KindList::ModifyKind)); });
        connect(cmdDeleteKind, &QPushButton::clicked, this, [this] { ChangeKind(QLatin1String(KindList::DeleteKind)); });
        // Copies the clicked name into the edit box, so that a rename starts from the current
        // text.
        connect(lstKind, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            if (item)
                txtKind->setText(TrimSpaces(item->text()));
        });
    }
    form->setColumnStretch(1, 1);
    form->setRowStretch(3, 1);

    setRecord(record);
    bindField(txtNo, n.noColumn, 0);
    bindField(txtName, n.nameColumn, 1);
    setFirstField(txtNo);
    // The grid may ask for Kind only where the table has that column.
    QStringList columns{n.noColumn, n.nameColumn};
    if (n.hasKind)
        columns << QStringLiteral("Kind");
    setGridColumns(columns);
    finishSetUp();
    // Texts the catalogue lacks leave the design names.
    try {
        modLanguage::ApplyFrameTexts(this);
        modLanguage::ApplyButtonTexts(this);
    } catch (const std::exception &) {
    }
}

void frmCatalogue::SetToolbarForPage(int page)
{
    // The list offers what its rows allow; Quit stays enabled everywhere.
    QStringList list{QStringLiteral("New"), QStringLiteral("Refresh"), QStringLiteral("Help")};
    // An empty list has no row to modify, delete, query or print, so these buttons are left out.
    if (recordCountShown() > 0)
        list << QStringLiteral("Modify") << QStringLiteral("Delete") << QStringLiteral("Query")
             << QStringLiteral("Print") << QStringLiteral("Preview");
    // Worked out afresh on each call, since the number of rows may have changed, and set before
    // the base handles the page.
    setPageButtons(list, {QStringLiteral("New"), QStringLiteral("Help")});
    DataWindow::SetToolbarForPage(page);
}

void frmCatalogue::NewCommand()
{
    startNewRecord();
}

void frmCatalogue::DeleteCommand()
{
    // Deleting acts on the current row of the list, so the command does nothing on the detail
    // page.
    if (currentPage() != ListPage)
        return;
    m_catalogue->DeleteRecord();
    // If the last row was deleted, the buttons that need a row must go. This also runs after a
    // refused delete, where it does no harm.
    SetToolbarForPage(ListPage);
}

void frmCatalogue::ShowRecord()
{
    DataWindow::ShowRecord();
    // Kind is bound to no field, so the list has to be refilled for each record shown.
    fillKinds();
}

void frmCatalogue::fillKinds()
{
    if (!lstKind)
        return;
    // Cleared first, so that no name from the previous record stays behind when this one has no
    // categories.
    txtKind->clear();
    lstKind->clear();
    lstKind->addItems(KindList::split(m_catalogue->Kind()));
    if (m_selectFirstKind && lstKind->count() > 0) {
        lstKind->setCurrentRow(0);
        txtKind->setText(TrimSpaces(lstKind->item(0)->text()));
    }
}

// Applies one category action to the list and the record; no database statement is issued here.
// Returns false when there is no list or the check refuses, and true otherwise, even for a rename
// to the same name.
bool frmCatalogue::ChangeKind(const QString &action)
{
    if (!lstKind)
        return false;
    QStringList rows;
    for (int i = 0; i < lstKind->count(); ++i)
        rows << lstKind->item(i)->text();
    const QList<QListWidgetItem *> chosen = lstKind->selectedItems();
    // -1 stands for no selection, which the check refuses for a rename or delete.
    const int selected = chosen.isEmpty() ? -1 : lstKind->row(chosen.first());
    // A passed check guarantees that selected is a valid row for the rename and delete branches
    // below, so they use it without testing again.
    const QString key = KindList::check(action, rows, selected, txtKind->text());
    if (!key.isEmpty()) {
        Prompt::message(modLanguage::GetMessageText(objectName(), key),
                        modLanguage::GetMessageText(QString(), QStringLiteral("SystemPromptCaption")),
                        Prompt::Icon::Information, Prompt::Ok, this);
        return false;
    }
    // Trimmed the same way as in the check, so the name stored is the one that was compared with
    // the other rows.
    const QString name = TrimSpaces(txtKind->text());
    if (action.compare(QLatin1String(KindList::NewKind), Qt::CaseInsensitive) == 0) {
        lstKind->addItem(name);
    } else if (action.compare(QLatin1String(KindList::ModifyKind), Qt::CaseInsensitive) == 0) {
        lstKind->item(selected)->setText(name);
    } else {
        // takeItem hands the item over to the caller, so it must be deleted here or it would leak.
        delete lstKind->takeItem(selected);
        lstKind->clearSelection();
        // Removing a row can make a neighbour current. Clearing that means a second click on
        // delete finds no selection and is refused, instead of removing the next category.
        lstKind->setCurrentRow(-1);
    }
    SetKind();
    return true;
}

void frmCatalogue::SetKind()
{
    QStringList rows;
    for (int i = 0; i < lstKind->count(); ++i)
        rows << lstKind->item(i)->text();
    // The record gets the whole list anew in row order: rows "a" and "b" become "a|b", and an
    // empty list becomes "".
    m_catalogue->setKind(KindList::join(rows));
    // List edits don't pass through a bound field, so the window has to be told of the change
    // here.
    Modified();
}
