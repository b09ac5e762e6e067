/*
 * Waits for a modal window with a repeating timer that frees itself.
 */
#include "ModalWindows.h"

#include <QApplication>
#include <QTimer>

void whenModal(std::function<void(QWidget *)> action, bool activate)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action, activate] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // Stopped before the action, so an event loop inside it cannot start it again.
            timer->stop();
            timer->deleteLater();
            if (activate)
                QApplication::setActiveWindow(w);
            action(w);
        }
    });
    timer->start();
}
