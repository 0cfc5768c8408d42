#include "platform/Desktop/Sounds.h"

#include <QtCore/QCollator>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>

namespace Sounds {

const QStringList &extensions()
{
    static const QStringList list{QStringLiteral("oga"), QStringLiteral("ogg"), QStringLiteral("wav")};
    return list;
}

QString shippedFolder()
{
    return QStringLiteral(":/quenlark/sounds");
}

namespace {
QStringList themeFolders(const QString &soundsFolder)
{
    QStringList themes = QDir(soundsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The freedesktop theme is the fall-back of every other theme.
    if (themes.removeAll(QStringLiteral("freedesktop")))
        themes << QStringLiteral("freedesktop");
    QStringList folders;
    for (const QString &theme : themes)
        folders << soundsFolder + u'/' + theme + QStringLiteral("/stereo") << soundsFolder + u'/' + theme;
    return folders;
}
} // namespace

QStringList directories(const QString &dataHome, const QStringList &dataDirs)
{
    QStringList roots;
    if (!dataHome.isEmpty())
        roots << dataHome + QStringLiteral("/sounds");
    for (const QString &dir : dataDirs)
        if (!dir.isEmpty())
            roots << dir + QStringLiteral("/sounds");
    QStringList folders;
    for (const QString &root : roots)
        folders << root << themeFolders(root);
    folders << shippedFolder();
    return folders;
}

QStringList defaultDirectories()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    return directories(dataHome, dirs.split(u':', Qt::SkipEmptyParts));
}

std::optional<QString> find(const QString &name, const QStringList &folders)
{
    // A name is a file name, never a path.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return std::nullopt;
    for (const QString &folder : folders)
        for (const QString &extension : extensions()) {
            const QString path = folder + u'/' + name + u'.' + extension;
            if (QFileInfo(path).isFile())
                return path;
        }
    return std::nullopt;
}

QStringList names(const QStringList &folders)
{
    QSet<QString> found;
    for (const QString &folder : folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted);
        for (const QFileInfo &entry : entries)
            if (extensions().contains(entry.suffix().toLower()))
                found.insert(entry.completeBaseName());
    }
    QStringList list(found.begin(), found.end());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(list.begin(), list.end(), [&](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return list;
}

namespace {

QString describe(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::NoError: return {};
    case QMediaPlayer::ResourceError: return QStringLiteral("the file could not be read");
    case QMediaPlayer::FormatError: return QStringLiteral("the file is not a sound this computer can play");
    case QMediaPlayer::NetworkError: return QStringLiteral("the sound could not be fetched");
    case QMediaPlayer::AccessDeniedError: return QStringLiteral("the file may not be read");
    }
    return QStringLiteral("the sound could not be played");
}

class MediaPlayer final : public Player {
public:
    ~MediaPlayer() override
    {
        // At quit: a player torn down while its decoding threads still run
        // can crash. stop() settles the pipeline before it answers, so a
        // player that reports itself stopped is destroyed; one that does not
        // (or one left after the application is gone) is left to the
        // process's end. No events are processed here: this runs after the
        // event loop ended, where a queued slot could reach objects already
        // torn down.
        QMediaPlayer *player = m_player.release();
        if (!player)
            return;
        QObject::disconnect(player, nullptr, nullptr, nullptr);
        player->stop();
        if (QCoreApplication::instance() && player->playbackState() == QMediaPlayer::StoppedState)
            delete player;
    }

    bool play(const QString &file, QString *problem) override
    {
        auto player = std::make_unique<QMediaPlayer>();
        // The output is the player's child, so it outlives the player's own teardown.
        player->setAudioOutput(new QAudioOutput(player.get()));
        const QUrl url = file.startsWith(u':') ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file);
        player->setSource(url);
        if (player->error() != QMediaPlayer::NoError) {
            if (problem)
                *problem = player->errorString().isEmpty() ? describe(player->error()) : player->errorString();
            return false;
        }
        // Decoding goes on after play() has answered: a file that turns out
        // to be no sound is reported once, when the player finds out.
        QObject::connect(player.get(), &QMediaPlayer::errorOccurred, player.get(),
                         [this, file, reported = false](QMediaPlayer::Error error, const QString &text) mutable {
                             if (error == QMediaPlayer::NoError || reported)
                                 return;
                             reported = true;
                             if (failed)
                                 failed(file, text.isEmpty() ? describe(error) : text);
                         });
        player->play();
        // Replaces the sound started before: stopped now, destroyed once the
        // event loop has let it wind down.
        if (m_player) {
            QObject::disconnect(m_player.get(), nullptr, nullptr, nullptr);
            m_player->stop();
            m_player.release()->deleteLater();
        }
        m_player = std::move(player);
        return m_player->error() == QMediaPlayer::NoError;
    }

private:
    std::unique_ptr<QMediaPlayer> m_player;
};
} // namespace

std::unique_ptr<Player> systemPlayer()
{
    return std::make_unique<MediaPlayer>();
}

} // namespace Sounds
