/*
 * Adds a change flag for the rights page to the data window's own change tracking. Edits arrive
 * through rightsEdited(), and the overridden methods call the base class and keep the flag in step
 * with it.
 */
#include "RightsWindow.h"

#include <QCloseEvent>

RightsWindow::RightsWindow(const QString &windowName, QWidget *parent) : DataWindow(windowName, parent)
{
}

void RightsWindow::buildRightsPage()
{
    tdbctnRight = new RightsPage(objectName(), this);
    addHiddenPage(tdbctnRight);
    tdbctnRight->buildLibraryTree();
    tdbctnRight->loadWidths();
    tdbctnRight->applyTexts();
    connect(tdbctnRight, &RightsPage::gridEdited, this, &RightsWindow::rightsEdited);
}

void RightsWindow::rightsEdited()
{
    // On the list page an edit neither sets the flag nor calls Modified().
    if (currentPage() == ListPage)
        return;
    m_windowChanged = true;
    Modified();
}

bool RightsWindow::hasUnsavedChanges() const
{
    return m_windowChanged || DataWindow::hasUnsavedChanges();
}

bool RightsWindow::SaveData()
{
    const bool saved = DataWindow::SaveData();
    // After a failed save the flag stays set, so the edits still count as unsaved.
    if (saved)
        m_windowChanged = false;
    return saved;
}

void RightsWindow::ShowRecord()
{
    // A record read into the window drops whatever the rights page held.
    m_windowChanged = false;
    DataWindow::ShowRecord();
}

void RightsWindow::closeEvent(QCloseEvent *event)
{
    DataWindow::closeEvent(event);
    // The base class may refuse to close; the window then stays open with its flag untouched.
    if (!event->isAccepted())
        return;
    m_windowChanged = false;
    if (tdbctnRight && tdbctnRight->widthsChanged())
        tdbctnRight->saveWidths();
}
