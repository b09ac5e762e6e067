#include "PromptDialogs.h"

#include "Prompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace PromptDialogs {
namespace {
QMessageBox::Icon toBoxIcon(Prompt::Icon icon)
{
    switch (icon) {
    case Prompt::Icon::Information: return QMessageBox::Information;
    case Prompt::Icon::Warning: return QMessageBox::Warning;
    case Prompt::Icon::Critical: return QMessageBox::Critical;
    case Prompt::Icon::Question: return QMessageBox::Question;
    case Prompt::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

Prompt::Answer show(const Prompt::Request &r)
{
    Prompt::Answer a;
    switch (r.kind) {
    case Prompt::Request::Message: {
        QMessageBox box(toBoxIcon(r.icon), r.title, r.text,
                        QMessageBox::StandardButtons::fromInt(r.buttons), r.parent);
        a.button = box.exec();
        break;
    }
    case Prompt::Request::Input: {
        bool ok = false;
        a.value = QInputDialog::getText(r.parent, r.title, r.text, QLineEdit::Normal, r.defaultValue, &ok);
        a.accepted = ok;
        break;
    }
    case Prompt::Request::OpenFile:
        a.value = QFileDialog::getOpenFileName(r.parent, r.title, r.defaultValue, r.filter);
        break;
    case Prompt::Request::SaveFile:
        a.value = QFileDialog::getSaveFileName(r.parent, r.title, r.defaultValue, r.filter);
        break;
    case Prompt::Request::Folder:
        a.value = QFileDialog::getExistingDirectory(r.parent, r.title, r.defaultValue);
        break;
    }
    return a;
}
} // namespace

void install() { Prompt::setDialogHandler(show); }

} // namespace PromptDialogs
