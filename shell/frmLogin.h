#pragma once
#include <QDialog>

// The modal log-in window. OK is true only after a successful log-in.
class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);
    bool OK = false;
};
