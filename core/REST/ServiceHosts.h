#pragma once
// What services reached at a host the user names (a public service or a
// self-managed installation) share: the settings the host field saves, the
// API address read again before every sign-in (a connectors file edited by
// hand can send the token to an https host only), and the label a suggested
// connector name takes from the host.

#include "Connectors/LocalConnectors.h"
#include "REST/ServiceProvider.h"

#include <QtCore/QUrl>

#include <optional>
#include <variant>

namespace ServiceHosts {

// A host text (the form's, or an API address) read by the service's
// `Host::parse`, or its own error with its sentence.
template <typename Host, typename Error>
Host parsed(const QString &text)
{
    auto read = Host::parse(text);
    if (auto *error = std::get_if<Error>(&read))
        throw *error;
    return std::get<Host>(read);
}

// The "host" field and a personal access token: the host read makes the
// "host" setting (its name) and the "api" one (its API address).
template <typename Host, typename Error>
ServiceConnector connector()
{
    return ServiceConnector::addressed(
        [](const FormValues &values) -> QMap<QString, QString> {
            const Host host = parsed<Host, Error>(values.value(QStringLiteral("host")));
            return {{QStringLiteral("host"), host.name},
                    {QStringLiteral("api"), QString::fromUtf8(host.api.toEncoded())}};
        },
        {QStringLiteral("host")}, QStringLiteral("personal access token"));
}

// The saved "api" setting when it is an https address with a host.
inline std::optional<QUrl> savedAPI(const StoredConnector &connector)
{
    const auto setting = connector.settings.constFind(QStringLiteral("api"));
    if (setting == connector.settings.cend())
        return std::nullopt;
    const QUrl url(*setting, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Why a saved connector's API address cannot be used, if it cannot.
inline std::optional<QString> savedAPIProblem(const StoredConnector &connector)
{
    if (savedAPI(connector))
        return std::nullopt;
    return QStringLiteral("Its API address is missing or not https.");
}

// The saved API address of a connector signed in (sign-in refuses one
// without first), else the service's invalid error.
template <typename Error>
QUrl checkedAPI(const StoredConnector &connector)
{
    if (const auto api = savedAPI(connector))
        return *api;
    throw Error::invalid(*savedAPIProblem(connector));
}

// The first label of a host name (no port or path) that is not one of the
// `usual` ones ("git", "www"), else its first, else "server"; every
// character but letters and digits made "_".
inline QString label(const QString &host, const QStringList &usual)
{
    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    QString label = QStringLiteral("server");
    if (!labels.isEmpty()) {
        label = labels.first();
        for (const QString &each : labels) {
            if (!usual.contains(each)) {
                label = each;
                break;
            }
        }
    }
    for (QChar &c : label) {
        if (!c.isLetterOrNumber())
            c = u'_';
    }
    return label;
}

} // namespace ServiceHosts
