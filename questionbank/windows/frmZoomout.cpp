#include "frmZoomout.h"

#include "RichTextBox.h"
#include "TextHelpers.h"

#include "modLanguage.h"

#include <QPushButton>
#include <QResizeEvent>

namespace {

QString text(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("frmZoomout"), QString::fromLatin1(key));
}

} // namespace

frmZoomout::frmZoomout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmZoomout"));
    setWindowTitle(text("Caption"));
    rtxt = new RichTextBox(this);
    rtxt->setObjectName(QStringLiteral("rtxt"));
    cmdExit = new QPushButton(text("Close"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(false);
    cmdExit->resize(TwipsToPixels(1605), TwipsToPixels(435));
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(rtxt, &RichTextBox::Change, this, [this] {
        if (m_ctrlRTF)
            m_ctrlRTF->setTextRTF(rtxt->TextRTF());
    });
    resize(TwipsToPixels(7185), TwipsToPixels(4770));
}

void frmZoomout::load(RichTextBox *ctrlRTF, const QString &strCaption)
{
    // The box first, so that the load below is written back as well.
    m_ctrlRTF = ctrlRTF;
    rtxt->setTextRTF(ctrlRTF ? ctrlRTF->TextRTF() : QString());
    if (!strCaption.isEmpty())
        setWindowTitle(strCaption);
}

void frmZoomout::ShowMe(RichTextBox *ctrlRTF, const QString &strCaption)
{
    load(ctrlRTF, strCaption);
    exec();
}

void frmZoomout::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The box fills the window above the button; the button keeps the bottom right corner. A
    // step that does not fit (a window smaller than the button) is skipped.
    const int w = width();
    const int h = height();
    const int boxHeight = h - cmdExit->height();
    if (w > 0 && boxHeight > 0)
        rtxt->setGeometry(0, 0, w, boxHeight);
    cmdExit->move(qMax(0, w - cmdExit->width()), qMax(0, h - cmdExit->height()));
}
