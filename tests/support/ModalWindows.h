#pragma once
#include <QWidget>
#include <functional>

// Runs action on the modal window once one is up (a dialog started with exec()), polling every
// 10 ms. With activate the window is made the active one first, so key clicks reach it.
void whenModal(std::function<void(QWidget *)> action, bool activate = false);
