/*
 * Answers HTTP requests from a folder of JSON files instead of the network. get() maps the URL's
 * path to a file name, blocks the calling thread through m_wait, then returns the file or a 404;
 * post() always answers 404.
 */
#include "Shell/PreviewFixtures.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtCore/QUrl>

const QString PlaceholderSecrets::placeholder = QStringLiteral("preview");

std::optional<std::shared_ptr<PreviewFixtures>>
PreviewFixtures::fromEnvironment(const QHash<QString, QString> &environment)
{
    const auto folder = environment.constFind(QStringLiteral("QUENLARK_PREVIEW_FIXTURES"));
    if (folder == environment.constEnd())
        return std::nullopt;
    // The folder alone is not enough: one of these two variables must also be set, whatever its
    // value.
    if (!environment.contains(QStringLiteral("QUENLARK_SETTINGS_PREVIEW"))
        && !environment.contains(QStringLiteral("QUENLARK_HOME")))
        return std::nullopt;
    return std::make_shared<PreviewFixtures>(*folder);
}

PreviewFixtures::PreviewFixtures(QString folder, std::function<void(double)> wait)
    : m_folder(std::move(folder)), m_wait(std::move(wait))
{
    if (!m_wait)
        m_wait = [](double seconds) { QThread::msleep(qint64(seconds * 1000)); };
}

QString PreviewFixtures::fixtureName(const QUrl &url)
{
    // The path /a/b/ becomes "a_b", so get() reads a_b.json; host and query play no part, and URLs
    // differing only there share a fixture.
    return url.path().split(u'/', Qt::SkipEmptyParts).join(u'_');
}

HTTPReply PreviewFixtures::get(const QUrl &url, const HTTPHeaders &)
{
    const QString base = m_folder + u'/' + fixtureName(url);
    // The marker file only delays: after 3600 seconds the usual 0.4 second wait and reply still
    // follow. A `wait` passed to the constructor can shorten both.
    if (QFile::exists(base + QStringLiteral(".hang")))
        m_wait(3600);
    m_wait(0.4);
    QFile file(base + QStringLiteral(".json"));
    if (file.open(QIODevice::ReadOnly))
        return HTTPReply{200, {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, file.readAll()};
    return HTTPReply{404, {}, QByteArrayLiteral("{\"message\":\"Not Found\"}")};
}

HTTPReply PreviewFixtures::post(const QUrl &, const HTTPHeaders &, const QByteArray &)
{
    return HTTPReply{404, {}, {}};
}
