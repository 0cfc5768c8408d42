#pragma once
// The next page of a list that a service pages through the "link" header.
// The header is outside input: the address it names is followed only when it
// is https on the very host and port of the page just read, so a reply can
// never send the next request, and its credentials, to another server.

#include "Transports/HTTP.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace LinkHeader {

// The address of the link whose parameters (spaces removed) hold rel="next"
// and every `requiring` token; nothing when there is none. A next link that
// does not parse, is not https, or names another host or port throws
// HTTPFetchError::unreadable: "<service> pointed the next page away from
// <host of from>" ("its API" when `from` has no host).
std::optional<QUrl> next(const HTTPReply &reply, const QUrl &from, const QString &service,
                         const QStringList &requiring = {});

} // namespace LinkHeader
