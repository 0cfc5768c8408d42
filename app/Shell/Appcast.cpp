/*
 * Turns the bytes of a release feed into a list of releases, then picks the one to offer. The
 * parser walks the XML once, filling one pending release between the start and end of an item and
 * keeping it only if it has a version. The choice then drops releases of channels that are not
 * allowed, as well as those not newer than the running version, and keeps the highest of the rest.
 * Both decisions on age go through the same numeric comparison.
 */
#include "Shell/Appcast.h"

#include <QtCore/QVersionNumber>
#include <QtCore/QXmlStreamReader>

#include <stdexcept>

namespace {
// The release page must be a web page: any other scheme (file:, a custom
// handler) is never opened from a feed.
QUrl webPage(const QString &text)
{
    // Strict mode makes a malformed address invalid instead of letting Qt repair it into something
    // else.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) && !url.host().isEmpty())
        return url;
    return {};
}
} // namespace

Appcast Appcast::parse(const QByteArray &xml)
{
    Appcast feed;
    QXmlStreamReader reader(xml);
    // Set only between an item's start and end, so the feed's own title, link and channel
    // elements, which sit outside items, are not taken for a release's.
    std::optional<Release> item;
    bool sawRss = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == u"rss") {
                sawRss = true;
            } else if (name == u"item") {
                item = Release{};
            } else if (item) {
                // Names are compared without their namespace prefix. A version element overwrites
                // what was found before it, while the enclosure's attribute and shortVersionString
                // only fill an empty version.
                if (name == u"enclosure") {
                    // Feeds often keep the version on the enclosure.
                    for (const QXmlStreamAttribute &attribute : reader.attributes())
                        if (attribute.name() == u"version" && item->version.isEmpty())
                            item->version = attribute.value().toString().trimmed();
                    reader.skipCurrentElement();
                } else if (name == u"title") {
                    item->title = reader.readElementText().trimmed();
                } else if (name == u"version") {
                    item->version = reader.readElementText().trimmed();
                } else if (name == u"shortVersionString") {
                    const QString text = reader.readElementText().trimmed();
                    if (item->version.isEmpty())
                        item->version = text;
                } else if (name == u"channel") {
                    item->channel = reader.readElementText().trimmed();
                } else if (name == u"link" || name == u"releaseNotesLink") {
                    const QUrl page = webPage(reader.readElementText());
                    // A link element beats releaseNotesLink in either order: the notes page is
                    // taken only while no page is set. An address that webPage refused leaves the
                    // earlier page in place.
                    if (item->page.isEmpty() || name == u"link")
                        if (!page.isEmpty())
                            item->page = page;
                }
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && item) {
            // Without a version a release cannot be compared, so it is dropped.
            if (!item->version.isEmpty())
                feed.releases.append(*item);
            item.reset();
        }
    }
    // Tested before the rss check so that broken XML is reported with its line number. Text
    // elements holding child elements also end here, since readElementText raises an error on
    // them.
    if (reader.hasError())
        throw std::runtime_error(QStringLiteral("The release feed is not readable XML: %1 (line %2).")
                                     .arg(reader.errorString())
                                     .arg(reader.lineNumber())
                                     .toStdString());
    if (!sawRss)
        throw std::runtime_error("The release feed is not an RSS document.");
    return feed;
}

// Compares number by number, not as text: 1.10 is newer than 1.9. Text that does not start with a
// number becomes an empty version, which is older than any numbered one.
int Appcast::compare(const QString &a, const QString &b)
{
    return QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b)) < 0 ? -1
           : QVersionNumber::fromString(a) == QVersionNumber::fromString(b)                          ? 0
                                                                                                      : 1;
}

std::optional<Appcast::Release> Appcast::update(const QString &current, const QSet<QString> &allowedChannels) const
{
    std::optional<Release> best;
    for (const Release &release : releases) {
        // An empty channel counts as no channel. With 1.9 running and no channels allowed, a feed
        // of 1.10 and a beta 2.0 gives 1.10; allowing beta gives 2.0.
        if (release.channel && !release.channel->isEmpty() && !allowedChannels.contains(*release.channel))
            continue;
        if (compare(release.version, current) <= 0)
            continue;
        // Strictly newer, so of two equal versions the first in the feed stays.
        if (!best || compare(release.version, best->version) > 0)
            best = release;
    }
    return best;
}
