#pragma once
// Links in the quenlark: scheme. The application installs a desktop entry
// that declares it handles x-scheme-handler/quenlark, so the desktop starts
// `quenlark <url>` for a link; that process hands the link to the running
// one (see the application's instance channel) and exits.

#include <QtCore/QString>

#include <optional>

namespace UrlHandler {

// The entry also puts the application in the desktop's application menu,
// with our own icon (AppIcon).
QString entryText(const QString &program);

// The program the installed entry starts, or none without our entry.
std::optional<QString> installedProgram(const QString &dataHome);

// Whose program the entry starts: the one already installed while it still
// exists (the application's own start), or the one given (scripts/run).
enum class Keep { installed, given };

// Writes $dataHome/applications/quenlark.desktop when missing or different,
// and names it the default handler of the scheme in $configHome/mimeapps.list
// unless another default is already set there. Answers the problem sentence,
// or none.
std::optional<QString> install(const QString &dataHome, const QString &configHome, const QString &program,
                               Keep keep = Keep::installed);

// The command in the user's own program folder ($HOME/.local/bin, the XDG
// one): a link named quenlark to the program, kept by the same rule as the
// entry. A file of that name that is not our link is never touched. Answers
// the problem sentence, or none.
std::optional<QString> installCommand(const QString &home, const QString &program, Keep keep = Keep::installed);

QString defaultDataHome();

} // namespace UrlHandler
