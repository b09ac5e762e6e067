#include "MDIMainForm.h"

#include "AppContext.h"

#include <QMdiArea>

MDIMainForm::MDIMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("MDIMainForm");
    setWindowTitle(g_AppTitle);
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
}
