#pragma once
#include "ctrlButtonTabMenu.h"

#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Records the control's events in the order they are raised, while it lives.
struct EventLog {
    QStringList events;
    QObject context; // the connections end with the log
    explicit EventLog(Menlatch::ctrlButtonTabMenu *control)
    {
        using C = Menlatch::ctrlButtonTabMenu;
        QObject::connect(control, &C::Click, &context, [this] { events << "Click"; });
        QObject::connect(control, &C::DblClick, &context, [this] { events << "DblClick"; });
        QObject::connect(control, &C::MouseEnter, &context, [this] { events << "MouseEnter"; });
        QObject::connect(control, &C::MouseExit, &context, [this] { events << "MouseExit"; });
    }
    QStringList take() { return std::exchange(events, {}); }
};

// A host window with one header on it, shown and active, as a data window sites it.
class HostedHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        other = new QPushButton(QStringLiteral("other"), host.get());
        other->setGeometry(300, 250, 80, 30);
        control = new Menlatch::ctrlButtonTabMenu(host.get());
        control->setGeometry(20, 20, 111, 21); // 1665 x 315 twips at 96 dpi
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    void TearDown() override { host.reset(); }

    // The mouse goes through the window, as the platform delivers it, so that entering, leaving
    // and the mouse held by a pressed button or a grab all take their real course. Points are in
    // the host's coordinates.
    QWindow *window() const { return host->windowHandle(); }
    void move(const QPoint &p) { QTest::mouseMove(window(), p); }
    void press(const QPoint &p) { QTest::mousePress(window(), Qt::LeftButton, {}, p); }
    void release(const QPoint &p) { QTest::mouseRelease(window(), Qt::LeftButton, {}, p); }
    void click(const QPoint &p) { QTest::mouseClick(window(), Qt::LeftButton, {}, p); }
    void doubleClick(const QPoint &p) { QTest::mouseDClick(window(), Qt::LeftButton, {}, p); }

    // A point of the host, outside the header.
    QPoint outside() const { return QPoint(200, 150); }
    QPoint inHost(const QPoint &controlPos) const { return control->mapTo(host.get(), controlPos); }
    QWidget *focusButton() const { return control->findChild<QWidget *>(QStringLiteral("cmdFocus")); }
    QWidget *layer(const char *name) const { return control->findChild<QWidget *>(QLatin1String(name)); }

    std::unique_ptr<QWidget> host;
    QPushButton *other = nullptr;
    Menlatch::ctrlButtonTabMenu *control = nullptr;
};
