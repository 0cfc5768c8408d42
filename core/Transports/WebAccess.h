#pragma once
// Web addresses the user types, the one credential of a web connector bound
// to its site, and the check of a web connector's form.
//
// A key is only ever sent to addresses under the connector's saved site, and
// only over https (plain http only to this computer). Every problem is a
// WebError::invalid carrying a whole sentence.

#include "Support/AccessToken.h"
#include "Transports/HTTP.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

namespace WebAddress {

// The address a user typed, checked: https, or plain http for this computer,
// with no user name or password inside. Throws WebError::invalid.
QUrl url(const QString &text);

// "host[:port][/path]": what users are shown for an address (never its
// scheme, query or fragment).
QString display(const QUrl &url);

// localhost, *.localhost, 127.0.0.1 and ::1 (brackets allowed).
bool isLocal(QStringView host);

// True when the address lies under the site: same scheme, host and port, and
// a path that stays inside the site's path once "." and ".." are resolved.
// Percent-encoded dots count as dots, and an address whose path holds an
// encoded slash or a backslash is never under a site with a path: servers
// disagree on whether those separate segments.
bool isUnder(const QUrl &address, const QUrl &site);

// True when a credential may travel to the address: https, or plain http to
// this computer.
bool carriesCredentialsSafely(const QUrl &address);

} // namespace WebAddress

// A web connector's optional credential, bound to one site. header, value and
// secret are all present or all absent, and present only with a site.
struct WebAccess {
    std::optional<QUrl> site;
    std::optional<QString> header;
    std::optional<AccessToken> value;  // the whole header value
    std::optional<AccessToken> secret; // the key or password as saved

    // No site and no credential: for public addresses.
    static WebAccess none() { return {}; }

    // From a connector's settings ("site", "header", "username") and its
    // secret. Never fails: a site that no longer passes the address check is
    // no site, so the key goes nowhere.
    // Whether saved settings can send a secret at all (they name a site): a
    // connector without one never asks the keyring.
    static bool sendsSecret(const QMap<QString, QString> &settings);
    static WebAccess fromSettings(const QMap<QString, QString> &settings, const std::optional<QString> &secret);

    // The address a monitor names (a whole address, or a path on the site),
    // checked; with a credential, it must lie under the site. Throws WebError::invalid.
    QUrl address(const QString &text) const;

    // The credential header for an address under the site, sent only over a
    // safe transport; empty otherwise.
    HTTPHeaders headers(const QUrl &url) const;

    // "WebAccess(<site display>)" or "WebAccess(any site)": never the credential.
    QString description() const;

    bool operator==(const WebAccess &) const = default;
};

namespace WebConnectorSettings {

struct HeaderSetting {
    QString name;
    std::optional<QString> prefix;
    bool operator==(const HeaderSetting &) const = default;
};

// "Authorization: Bearer" -> Authorization with prefix Bearer; "X-API-Key" ->
// that name without prefix; absent or blank -> Authorization with Bearer.
HeaderSetting header(const std::optional<QString> &setting);

} // namespace WebConnectorSettings
