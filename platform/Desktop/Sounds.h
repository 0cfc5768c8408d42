#pragma once
// Alert sounds on the desktop: a name such as "Glass" is found as a file in
// the user's and the system's sound folders (freedesktop theme folders
// included) or among the sounds that ship with the application, and played
// through Qt Multimedia, which decodes .oga, .ogg and .wav through gstreamer.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Sounds {

// The folders searched, in order: $XDG_DATA_HOME/sounds, then each of
// $XDG_DATA_DIRS followed by /sounds. Within each, the folder itself, then
// its theme folders (<theme>/stereo and <theme>), themes in name order with
// "freedesktop" last. The shipped sounds come after every folder.
QStringList directories(const QString &dataHome, const QStringList &dataDirs);
QStringList defaultDirectories();

// The extensions tried, in order.
const QStringList &extensions();

// The folder of the sounds that ship with the application (a resource).
QString shippedFolder();

// The first file named `name` plus one of the extensions, folder by folder.
std::optional<QString> find(const QString &name, const QStringList &folders);
// Every name found, once, sorted case-insensitively.
QStringList names(const QStringList &folders);

// Plays one file at a time; a new sound replaces the one playing.
class Player {
public:
    virtual ~Player() = default;
    // False (with the reason) when the file could not be opened.
    virtual bool play(const QString &file, QString *problem) = 0;
    // A file that opened but then could not be decoded or played is told
    // here (with the player's reason), after play() has answered.
    std::function<void(const QString &file, const QString &problem)> failed;
};
std::unique_ptr<Player> systemPlayer();

} // namespace Sounds
