#pragma once
// The connector HTTP monitors and feeds share: only a name for public
// addresses, or one site with the key (or a user name and password) sent
// there and nowhere else.

#include "REST/LocalServiceProvider.h"
#include "Transports/WebFetch.h"

namespace WebConnector {

// The form read by WebConnectorSettings::draft; a connector listed by its
// site, else as `publicDetail`; its secret read only when it names a site,
// so a public connector never asks the keyring, and sent only to the site
// it was first used with; kept by an edit only while the site stays the one
// it was typed for.
LocalConnector shape(const QString &provider, const QString &publicDetail);

// The client of a connector's settings and the secret sign-in read (none
// when empty).
WebClient client(std::shared_ptr<HTTPFetching> http, const QMap<QString, QString> &settings, const QString &secret,
                 std::shared_ptr<WebCache> cache = nullptr);

// The sign-in test of a client: `publicLines` without a site; else the site
// asked once with `accept` (a refused key says so), its answer, then the
// line `second` words of whether a key is sent.
ConnectorIdentity test(const WebClient &web, const QStringList &publicLines, const QString &accept,
                       const std::function<QString(bool sendsKey)> &second);

} // namespace WebConnector
