/*
 * Finds the status bar's labels by object name and writes into them, doing nothing where the bar
 * or label does not exist.
 */
#include "clsStatusBar.h"

#include <QLabel>
#include <QStatusBar>

clsStatusBar::clsStatusBar(QStatusBar *statusBar) : m_bar(statusBar)
{
    // Read once, before setOperator overwrites the label, so a later operator replaces the earlier
    // one after the same caption.
    if (QLabel *p = panel(statusBar, QStringLiteral("Operator")))
        m_operatorCaption = p->text();
}

QLabel *clsStatusBar::panel(const QStatusBar *statusBar, const QString &key)
{
    if (!statusBar)
        return nullptr;
    for (QLabel *l : statusBar->findChildren<QLabel *>())
        if (l->objectName().compare(key, Qt::CaseInsensitive) == 0)
            return l;
    return nullptr;
}

void clsStatusBar::setOperator(const QString &text)
{
    if (QLabel *p = panel(m_bar, QStringLiteral("Operator")))
        p->setText(m_operatorCaption + text);
}

void clsStatusBar::setMessage(const QString &text)
{
    if (QLabel *p = panel(m_bar, QStringLiteral("Message")))
        p->setText(text);
}
