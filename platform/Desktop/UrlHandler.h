#pragma once
// Links in the quenlark: scheme. The application installs a desktop entry
// that declares it handles x-scheme-handler/quenlark, so the desktop starts
// `quenlark <url>` for a link; that process hands the link to the running
// one (see the application's instance channel) and exits.

#include <QtCore/QString>

#include <optional>

namespace UrlHandler {

QString entryText(const QString &program);

// Writes $dataHome/applications/quenlark.desktop when missing or different,
// and names it the default handler of the scheme in $configHome/mimeapps.list
// unless another default is already set there. Answers the problem sentence,
// or none.
std::optional<QString> install(const QString &dataHome, const QString &configHome, const QString &program);

QString defaultDataHome();

} // namespace UrlHandler
