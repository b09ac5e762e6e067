#pragma once
#include <QMainWindow>

class QMdiArea;

// The main window: the MDI area that every child window opens in.
class MDIMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIMainForm(QWidget *parent = nullptr);
    QMdiArea *mdiArea() const { return m_mdi; }

private:
    QMdiArea *m_mdi;
};
