#include "frmLogin.h"

#include "frmConnectionSetting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Until the user records exist nobody can log in: the window offers the connection settings and
// Close, and OK stays false.
frmLogin::frmLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmLogin");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("用户登录尚未提供。"), this));
    auto *buttons = new QHBoxLayout;
    auto *config = new QPushButton(QStringLiteral("Config..."), this);
    config->setObjectName("cmdConfig");
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName("cmdClose");
    buttons->addWidget(config);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(config, &QPushButton::clicked, this, [] {
        if (g_InitDataTier)
            g_InitDataTier->ShowConnectionSetting();
    });
    connect(close, &QPushButton::clicked, this, [this] {
        OK = false;
        hide();
    });
}
