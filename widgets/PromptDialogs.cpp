#include "PromptDialogs.h"

#include "Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QStyle>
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
        a.button = messageBox(r)->exec();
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

std::unique_ptr<QMessageBox> messageBox(const Prompt::Request &r)
{
    auto box = std::make_unique<QMessageBox>(toBoxIcon(r.icon), r.title, r.text,
                                             QMessageBox::StandardButtons::fromInt(r.buttons), r.parent);
    // A message box is as wide as its text; the window frame cuts a longer title. The title
    // takes the title bar's font (the application's, a little larger at most) beside the frame's
    // icon and buttons, so the box is made at least that wide.
    QFont titleFont = QApplication::font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(r.title);
    const int frameButtons = 4 * QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int wanted = titleWidth + frameButtons;
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return box;
}

} // namespace PromptDialogs
