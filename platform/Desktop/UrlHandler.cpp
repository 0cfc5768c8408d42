#include "platform/Desktop/UrlHandler.h"

#include "platform/Desktop/Autostart.h"
#include "platform/Desktop/DesktopEntry.h"

#include <QtCore/QDir>

#include <stdexcept>

namespace UrlHandler {

namespace {
const QString scheme = QStringLiteral("x-scheme-handler/quenlark");
const QString entryName = QStringLiteral("quenlark.desktop");

// Adds "scheme=quenlark.desktop" to [Default Applications], keeping every
// other line as it was.
std::optional<QString> withDefault(const QString &text)
{
    QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == QStringLiteral("[Default Applications]"))
            group = i;
        else if (group >= 0 && lines[i].startsWith(u'['))
            break;
        else if (group >= 0 && lines[i].startsWith(scheme + u'='))
            return std::nullopt; // the user's choice stands
    }
    if (group < 0) {
        lines << QStringLiteral("[Default Applications]");
        group = lines.size() - 1;
    }
    lines.insert(group + 1, scheme + u'=' + entryName);
    return lines.join(u'\n') + u'\n';
}
} // namespace

QString defaultDataHome()
{
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString entryText(const QString &program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quenlark\n"
                          "Comment=Watch your monitors and see their alerts\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(Autostart::quotedExec(program), scheme);
}

std::optional<QString> install(const QString &dataHome, const QString &configHome, const QString &program)
{
    try {
        const QString path = dataHome + QStringLiteral("/applications/") + entryName;
        const QString text = entryText(program);
        if (DesktopEntry::read(path) != text)
            DesktopEntry::write(path, text);
        const QString mimeapps = configHome + QStringLiteral("/mimeapps.list");
        const auto updated = withDefault(DesktopEntry::read(mimeapps).value_or(QString()));
        if (updated)
            DesktopEntry::write(mimeapps, *updated);
    } catch (const std::runtime_error &error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

} // namespace UrlHandler
