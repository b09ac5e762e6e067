#pragma once
#include "DataWindow.h"
#include "RightsPage.h"

// The base of the user and the group window: a data window with the rights page behind its hidden
// third header. The page is wired here once for both: a ticked or unticked library goes into the
// record's library grid, the allow-add boxes into its flags, and a click on a box or a changed
// cell of a rights grid sets the window change flag. While the flag is set the window counts as
// changed whatever the record says: Save is enabled (on every page but the List page) and the way
// back to the list asks the save question. The flag is cleared by a successful save, by reading a
// record into the window and at closing.
class RightsWindow : public DataWindow {
    Q_OBJECT
public:
    RightsPage *tdbctnRight = nullptr;

    bool windowChanged() const { return m_windowChanged; }
    bool hasUnsavedChanges() const override;
    bool SaveData() override;

protected:
    explicit RightsWindow(const QString &windowName, QWidget *parent = nullptr);

    // Builds the rights page for a record that offers AddLibraryToRight, RemoveLibraryFromRight and
    // setAllowAddFlags (the user and the group record).
    template <class Record>
    void addRightsPage(Record *record)
    {
        buildRightsPage();
        connect(tdbctnRight, &RightsPage::libraryTicked, this,
                [record](const QString &no, const QString &path) { record->AddLibraryToRight(no, path); });
        connect(tdbctnRight, &RightsPage::libraryUnticked, this,
                [record](const QString &no) { record->RemoveLibraryFromRight(no); });
        connect(tdbctnRight, &RightsPage::allowAddChanged, this, [this, record](bool paper, bool group, bool examine) {
            record->setAllowAddFlags(paper, group, examine);
            rightsEdited();
        });
    }

    void ShowRecord() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildRightsPage();
    void rightsEdited();

    bool m_windowChanged = false;
};
