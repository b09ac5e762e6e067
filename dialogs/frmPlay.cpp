/*
 * Plays one media file in a dialog, with the picture above a strip of controls. setMedia must come
 * before play; after that the player's signals drive the button icon, the slider, the question at
 * the end and the error message. The button only sends commands and takes its icon from the state
 * the player reports. Errors from several paths meet in mediaError, where m_errorShown keeps one
 * file to one message.
 */
#include "frmPlay.h"

#include "AppContext.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "modLanguage.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QVideoWidget>

namespace {
QString message(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("frmPlay"), QLatin1String(key));
}
} // namespace

frmPlay::frmPlay(QWidget *parent) : QDialog(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName(QStringLiteral("frmPlay"));
    setWindowTitle(message("Caption"));
    setSizeGripEnabled(true);

    m_player = new QMediaPlayer(this);
    m_player->setObjectName(QStringLiteral("mdpPlay"));
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_video = new QVideoWidget(this);
    m_video->setObjectName(QStringLiteral("vidPlay"));
    m_player->setVideoOutput(m_video);

    m_controls = new QWidget(this);
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(4, 2, 4, 2);
    m_playButton = new QPushButton(m_controls);
    m_playButton->setObjectName(QStringLiteral("cmdPlay"));
    m_playButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_position = new QSlider(Qt::Horizontal, m_controls);
    m_position->setObjectName(QStringLiteral("sldPosition"));
    row->addWidget(m_playButton);
    row->addWidget(m_position, 1);

    connect(m_playButton, &QPushButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        m_playButton->setIcon(style()->standardIcon(state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause
                                                                                        : QStyle::SP_MediaPlay));
    });
    // The player counts milliseconds in 64 bits but QSlider holds an int, so length and position
    // are both capped at INT_MAX, about 24 days.
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { m_position->setRange(0, int(std::min<qint64>(duration, INT_MAX))); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user holds the handle, playback must not pull it back to the playing position.
        if (!m_position->isSliderDown())
            m_position->setValue(int(std::min<qint64>(position, INT_MAX)));
    });
    // sliderMoved comes from dragging and not from setValue, so the position updates above do not
    // return to the player as seeks.
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int value) { m_player->setPosition(value); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &frmPlay::mediaStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &frmPlay::mediaError);

    resize(TwipsToPixels(6030), TwipsToPixels(5355));
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    layoutPlayer();
}

frmPlay::~frmPlay()
{
    // stop() can emit state changes, so the connections to this window are cut first; otherwise
    // its handlers could run during destruction.
    m_player->disconnect(this);
    m_player->stop();
}

void frmPlay::setMedia(const QString &path)
{
    m_path = path;
    // Reset before setSource, which may itself report an error for the new file.
    m_errorShown = false;
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void frmPlay::play()
{
    // A missing file is reported without asking the player. If the player has already reported it
    // since setMedia, m_errorShown keeps this call silent.
    if (!m_path.isEmpty() && !QFileInfo(m_path).isFile()) {
        mediaError(QMediaPlayer::ResourceError, QString());
        return;
    }
    m_player->play();
}

void frmPlay::mediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    // A bad file can arrive both as this status and through errorOccurred; whichever reaches
    // mediaError first shows the message.
    if (status == QMediaPlayer::InvalidMedia) {
        mediaError(QMediaPlayer::FormatError, m_player->errorString());
        return;
    }
    if (status != QMediaPlayer::EndOfMedia)
        return;
    const int answer = Prompt::message(message("PlayIsOver"), g_AppTitle, Prompt::Icon::Question,
                                       Prompt::Yes | Prompt::No, this);
    if (answer != Prompt::No) {
        close();
        return;
    }
    // Ready to play again from the start.
    m_player->stop();
    m_player->setPosition(0);
}

void frmPlay::mediaError(QMediaPlayer::Error error, const QString &description)
{
    if (error == QMediaPlayer::NoError || m_errorShown)
        return;
    m_errorShown = true;
    // The wording depends on whether the file exists now, not on the error code.
    QString text = message(QFileInfo(m_path).isFile() ? "CannotPlay" : "FileNotFound");
    text += QStringLiteral("\n") + QFileInfo(m_path).fileName();
    if (!description.trimmed().isEmpty())
        text += QStringLiteral("\n") + description.trimmed();
    Prompt::message(text, g_AppTitle, Prompt::Icon::Warning, Prompt::Ok, this);
}

void frmPlay::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutPlayer();
}

void frmPlay::layoutPlayer()
{
    // No layout manager is used, so each resize comes through here. In a window 400 high with a
    // strip of 36, the picture gets 364 and the strip starts at 364; a window lower than the strip
    // gives the picture height 0.
    const int controls = m_controls->sizeHint().height();
    m_video->setGeometry(0, 0, width(), std::max(0, height() - controls));
    m_controls->setGeometry(0, std::max(0, height() - controls), width(), controls);
}
