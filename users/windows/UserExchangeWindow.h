#pragma once
#include "TickTreeWindow.h"

// The user import and export windows: the group branch of the navigation tree, fully expanded.
class UserExchangeWindow : public TickTreeWindow {
    Q_OBJECT
public:
    ~UserExchangeWindow() override;

protected:
    UserExchangeWindow(const QString &name, QWidget *parent);

    void buildTree() override;
};
