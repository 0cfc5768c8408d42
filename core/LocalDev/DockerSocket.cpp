/*
 * Gives the connector's errors their wording and category, and finds the socket file to talk to.
 * find() takes the setting's path, or else walks candidates(), which gathers places from the
 * environment, the docker tool's current context, the engines' folders and Podman's machines. The
 * home folder and environment held in DockerSockets steer the search, and the files on disk decide
 * it. Existence is the one test made, so whether an engine answers shows at the first request.
 */
#include "LocalDev/DockerSocket.h"

#include "LocalDev/ShellCommandProvider.h"
#include "Support/JSONValue.h"
#include "Support/StoredFile.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>

#include <algorithm>
#include <climits>

using namespace Qt::Literals::StringLiterals;

// The switch has no default label, which lets the compiler point out a new case that has no
// wording. The return after it covers values outside the enum.
QString DockerError::message() const
{
    switch (m_case) {
    case Case::invalid:
        return m_text;
    case Case::noConnector:
        // No name means that the default connector was asked for and there was none.
        if (!m_name)
            return u"No Docker connector yet. Add one in Settings \u203A Connectors."_s;
        return u"No Docker connector named \""_s + *m_name + u"\". Available: "_s
               + (m_available.isEmpty() ? u"none"_s : m_available.join(u", "_s)) + u'.';
    case Case::unknownKind:
        return u"This version does not know the monitor type "_s + m_text + u'.';
    case Case::notRunning:
        return u"Docker isn't running: nothing answers on "_s + m_text
               + u". Start Docker, Podman or Colima."_s;
    case Case::engine:
        return u"Docker answered HTTP "_s + QString::number(m_status) + u": "_s + m_text;
    case Case::unreadable:
        return u"Docker's answer to "_s + m_text + u" could not be read."_s;
    }
    return m_text;
}

CheckErrorCategory DockerError::checkCategory() const
{
    switch (m_case) {
    case Case::invalid:
    case Case::noConnector:
    case Case::unknownKind:
        return CheckErrorCategory::configuration;
    case Case::notRunning:
        return CheckErrorCategory::network;
    case Case::engine:
        // The status is wider than int, so it is clamped before narrowing. Otherwise 4294967496
        // would wrap round to 200 and look like success.
        return checkCategoryOfHTTPStatus(int(std::clamp<qint64>(m_status, INT_MIN, INT_MAX)));
    case Case::unreadable:
        return CheckErrorCategory::server;
    }
    return CheckErrorCategory::other;
}

namespace {

// The engines' own sockets below the home folder, in the order tried.
const char16_t *const dockerWellKnownSockets[] = {
    u".docker/desktop/docker.sock", // Docker Desktop
    u".colima/default/docker.sock", // Colima
    u".rd/docker.sock",             // Rancher Desktop
};

struct DockerAppMarker {
    const char16_t *marker;
    const char16_t *app;
};
// Looked for anywhere in the resolved path, and the first match wins. The slashes at both ends
// make a marker match whole folder names: "/my.colima/" does not contain "/.colima/".
const DockerAppMarker dockerAppMarkers[] = {
    {u"/.docker/desktop/", u"Docker Desktop"},
    {u"/.colima/", u"Colima"},
    {u"/.rd/", u"Rancher Desktop"},
    {u"/containers/podman/", u"Podman"},
    {u"/podman/podman.sock", u"Podman"},
};

bool dockerIsBlank(const QString &text)
{
    return Text::trimmedWhitespaceAndNewlines(text).isEmpty();
}

std::optional<JSONValue> dockerReadJSON(const QString &path)
{
    // Settings files are small; a huge one is not the tool's.
    const StoredFile::Loaded loaded = StoredFile::loadFollowingLinks(path, 1024 * 1024);
    if (!loaded.bytes)
        return std::nullopt;
    return JSONValue::parse(*loaded.bytes);
}

} // namespace

DockerSockets DockerSockets::forThisUser()
{
    DockerSockets sockets;
    sockets.home = ShellProvider::homeFolder();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The whole environment is copied; the search looks up DOCKER_HOST, DOCKER_CONTEXT,
    // DOCKER_CONFIG and also XDG_RUNTIME_DIR.
    for (const QString &name : environment.keys())
        sockets.environment.insert(name, environment.value(name));
    return sockets;
}

DockerSocket DockerSockets::find(const std::optional<QString> &setting) const
{
    std::optional<QString> chosen;
    if (setting && !dockerIsBlank(*setting))
        chosen = path(*setting, home);
    if (!chosen) {
        const QStringList places = candidates();
        for (const QString &place : places) {
            // exists() follows links and is false when the target is missing. The link test keeps
            // such a place, for instance a system-wide link to the socket of an engine that has
            // not started yet.
            if (QFileInfo(place).exists() || QFileInfo(place).isSymLink()) {
                chosen = place;
                break;
            }
        }
        // The list is not empty, as candidates() adds fixed paths whatever the environment holds.
        // The result gives the "isn't running" message a path to show.
        if (!chosen)
            chosen = places.first();
    }
    return {*chosen, ShellProvider::display(*chosen, home), app(*chosen)};
}

// The order is the priority: DOCKER_HOST and the docker tool's context come first, then this
// user's engines, then Podman, then the system-wide socket. Of duplicates the first place is kept.
QStringList DockerSockets::candidates() const
{
    QStringList places;
    const QString host = environment.value(u"DOCKER_HOST"_s);
    if (host.startsWith(u"unix://"_s))
        places.append(host.mid(7));
    if (const std::optional<QString> context = contextHost())
        places.append(*context);
    const QString runtime = environment.value(u"XDG_RUNTIME_DIR"_s);
    if (!runtime.isEmpty())
        places.append(runtime + u"/docker.sock"_s); // rootless Docker
    for (const char16_t *socket : dockerWellKnownSockets)
        places.append(QDir(home).filePath(QString::fromUtf16(socket)));
    if (!runtime.isEmpty())
        places.append(runtime + u"/podman/podman.sock"_s);
    places.append(u"/run/podman/podman.sock"_s);
    places.append(podmanSockets());
    places.append(system);
    QStringList unique;
    for (const QString &place : places)
        if (!unique.contains(place))
            unique.append(place);
    return unique;
}

std::optional<QString> DockerSockets::contextHost() const
{
    const QString folder = environment.contains(u"DOCKER_CONFIG"_s) ? environment.value(u"DOCKER_CONFIG"_s)
                                                                    : QDir(home).filePath(u".docker"_s);
    QString name;
    if (const std::optional<JSONValue> config = dockerReadJSON(QDir(folder).filePath(u"config.json"_s)))
        if (const JSONValue *current = config->member(u"currentContext"); current && current->isString())
            name = current->stringValue();
    // DOCKER_CONTEXT beats the configuration file, as it does for the docker tool. The name
    // "default" stands for no stored context, so the search goes on with the other places.
    const QString override = environment.value(u"DOCKER_CONTEXT"_s);
    if (!dockerIsBlank(override))
        name = override;
    if (name.isEmpty() || name == u"default"_s)
        return std::nullopt;
    // The docker tool names a context's folder after the SHA-256 of the context's name in hex, so
    // the name has to be hashed to find its file.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    const std::optional<JSONValue> meta =
        dockerReadJSON(QDir(folder).filePath(u"contexts/meta/"_s + QString::fromLatin1(digest) + u"/meta.json"_s));
    if (!meta || !meta->member(u"Endpoints") || !(*meta)[u"Endpoints"].isObject())
        return std::nullopt;
    const JSONValue &host = (*meta)[u"Endpoints"][u"docker"][u"Host"];
    // A context that points to another machine, over TCP or SSH, has no socket here and gives
    // none.
    if (!host.isString() || !host.stringValue().startsWith(u"unix://"_s))
        return std::nullopt;
    return host.stringValue().mid(7);
}

QStringList DockerSockets::podmanSockets() const
{
    const QString folder = QDir(home).filePath(u".local/share/containers/podman/machine"_s);
    QStringList sockets{folder + u"/podman.sock"_s};
    QDir machines(folder);
    if (!machines.exists() || !machines.isReadable())
        return sockets;
    // Files are listed along with folders, which does no harm because find() tests whether each
    // place exists. Sorting means that, with several machines, the same one is tried first at
    // every lookup.
    QStringList entries = machines.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::sort(entries.begin(), entries.end());
    for (const QString &entry : entries)
        sockets.append(folder + u'/' + entry + u"/podman.sock"_s);
    return sockets;
}

std::optional<QString> DockerSockets::path(const QString &setting, const QString &home)
{
    qsizetype start = 0;
    qsizetype end = setting.size();
    while (start < end && (setting[start] == u' ' || setting[start] == u'\t'))
        ++start;
    while (end > start && (setting[end - 1] == u' ' || setting[end - 1] == u'\t'))
        --end;
    QString text = setting.mid(start, end - start);
    if (text.startsWith(u"unix://"_s))
        text = text.mid(7);
    if (text == u"~"_s)
        return home;
    if (text.startsWith(u"~/"_s))
        return home + text.mid(1);
    if (text.startsWith(u'/'))
        return text;
    return std::nullopt;
}

std::optional<QString> DockerSockets::app(const QString &path)
{
    // Links are resolved first, so a system-wide socket that links into "/.colima/" is named
    // Colima. The result is empty when the file does not exist.
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) {
        // A socket that is not there yet: its folder may still be a link.
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.path()).canonicalFilePath();
        resolved = folder.isEmpty() ? path : folder + u'/' + info.fileName();
    }
    for (const DockerAppMarker &marker : dockerAppMarkers)
        if (resolved.contains(QString::fromUtf16(marker.marker)))
            return QString::fromUtf16(marker.app);
    return std::nullopt;
}
