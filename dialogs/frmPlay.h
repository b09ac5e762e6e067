#pragma once
#include <QDialog>
#include <QMediaPlayer>
#include <QString>

class QAudioOutput;
class QPushButton;
class QSlider;
class QVideoWidget;

// The media window: plays one audio or video file of a question. The player fills the window
// (picture above, play/pause key and position bar below). When the file has played to its end it
// asks whether to close; a file the installed decoders cannot play gets a clear message.
//
// The question editor: frmPlay w; w.setMedia(path); w.play(); w.exec();
class frmPlay : public QDialog {
    Q_OBJECT
public:
    explicit frmPlay(QWidget *parent = nullptr);
    ~frmPlay() override;

    // The file to play (a path of the file system).
    void setMedia(const QString &path);
    void play();

    QMediaPlayer *mdpPlay() const { return m_player; }
    QVideoWidget *videoWidget() const { return m_video; }

    // What the window does when the player reports a status or an error (the player's signals lead
    // here).
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void mediaError(QMediaPlayer::Error error, const QString &description);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPlayer();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    QWidget *m_controls = nullptr;
    QPushButton *m_playButton = nullptr;
    QSlider *m_position = nullptr;
    QString m_path;
    bool m_errorShown = false;
};
