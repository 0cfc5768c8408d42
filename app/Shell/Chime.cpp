/*
 * Resolves a sound name to a file in the given folders and hands it to the player, logging each
 * outcome. The shared instance is built on first use and must be released before the application
 * object goes away, which the main function does after the event loop ends.
 */
#include "Shell/Chime.h"

#include "WatchCenter/Log.h"
#include "platform/Desktop/Sounds.h"

#include <QtCore/QFileInfo>

const QString Chime::defaultName = QStringLiteral("Glass");

Chime::Chime(QStringList folders, std::unique_ptr<Sounds::Player> player)
    : m_folders(std::move(folders)), m_player(std::move(player))
{
    // A file that starts but cannot be decoded is logged as the failure it is.
    m_player->failed = [](const QString &file, const QString &problem) {
        // Logs the file's name without folder or extension, so Glass.wav appears as Glass, as it
        // does in play.
        qCWarning(Log::notch(), "chime %s failed: %s", qUtf8Printable(QFileInfo(file).completeBaseName()),
                  qUtf8Printable(problem));
    };
}

Chime::~Chime() = default;

std::optional<QString> Chime::url(const QString &name) const
{
    return Sounds::find(name, m_folders);
}

bool Chime::play(const QString &name)
{
    const auto file = url(name);
    if (!file) {
        qCWarning(Log::notch(), "no sound file named %s", qUtf8Printable(name));
        return false;
    }
    QString problem;
    const bool started = m_player->play(*file, &problem);
    // A refusal without a problem text is not a warning: it falls through to the line below,
    // logged with started as 0.
    if (!started && !problem.isEmpty()) {
        qCWarning(Log::notch(), "chime %s failed: %s", qUtf8Printable(name), qUtf8Printable(problem));
        return false;
    }
    qCInfo(Log::notch(), "chime %s started: %d", qUtf8Printable(name), int(started));
    return started;
}

const QStringList &Chime::available()
{
    // Listed once, so a file added later can be played by name but does not appear here.
    if (!m_available)
        m_available = Sounds::names(m_folders);
    return *m_available;
}

namespace {
std::unique_ptr<Chime> &sharedChime()
{
    static std::unique_ptr<Chime> chime;
    return chime;
}
} // namespace

Chime &Chime::shared()
{
    if (!sharedChime())
        sharedChime() = std::make_unique<Chime>(Sounds::defaultDirectories(), Sounds::systemPlayer());
    return *sharedChime();
}

// A later call of shared would build a new chime.
void Chime::releaseShared()
{
    sharedChime().reset();
}
