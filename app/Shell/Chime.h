#pragma once
// Alert sounds by name: found in the sound folders each time (a file added
// while the app runs plays at once), listed once per process, played one at
// a time. A missing or broken sound is logged; the alert still fires.

#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace Sounds {
class Player;
}

class Chime {
public:
    // The default sound of a monitor file; it ships with the application.
    static const QString defaultName; // "Glass"

    Chime(QStringList folders, std::unique_ptr<Sounds::Player> player);
    ~Chime();

    std::optional<QString> url(const QString &name) const;
    bool play(const QString &name);
    // Every name, made on first use and kept for the process.
    const QStringList &available();

    // The process's chime over the desktop's folders.
    static Chime &shared();
    // Ends the shared chime's player while the application object still
    // exists: a media player torn down by the exit handlers can hang.
    static void releaseShared();

private:
    QStringList m_folders;
    std::unique_ptr<Sounds::Player> m_player;
    std::optional<QStringList> m_available;
};
