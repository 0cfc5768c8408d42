#include "platform/Desktop/Sounds.h"

#include <QtCore/QCollator>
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
class MediaPlayer final : public Player {
public:
    bool play(const QString &file, QString *problem) override
    {
        auto player = std::make_unique<QMediaPlayer>();
        auto output = std::make_unique<QAudioOutput>();
        player->setAudioOutput(output.get());
        const QUrl url = file.startsWith(u':') ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file);
        player->setSource(url);
        if (player->error() != QMediaPlayer::NoError) {
            if (problem)
                *problem = player->errorString();
            return false;
        }
        player->play();
        // Replaces (and so stops) the sound started before.
        m_player = std::move(player);
        m_output = std::move(output);
        return m_player->playbackState() == QMediaPlayer::PlayingState || m_player->error() == QMediaPlayer::NoError;
    }

private:
    // The output outlives the player that plays into it.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};
} // namespace

std::unique_ptr<Player> systemPlayer()
{
    return std::make_unique<MediaPlayer>();
}

} // namespace Sounds
