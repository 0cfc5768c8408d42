/*
 * Checks a typed site address, builds the Authorization value and its list of secret texts, and
 * reads the failure details in Atlassian replies. A site passes through components for parsing and
 * then check, which returns either a rebuilt address or a sentence for the user. The
 * AtlassianClient template takes that address and a credential, and calls the reply helpers when
 * it judges a response. Nothing here sends a request or keeps state between calls.
 */
#include "Services/Atlassian/Atlassian.h"

#include "Support/JSONValue.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the site

const QStringList &AtlassianSite::cloudSuffixes()
{
    static const QStringList list{u".atlassian.net"_s, u".jira.com"_s};
    return list;
}

bool AtlassianSite::isCloudHost(const QString &host)
{
    const QString lower = host.toLower();
    for (const QString &suffix : cloudSuffixes()) {
        // The suffix keeps its dot so that only whole labels match; mid(1) drops it to accept the
        // bare domain too.
        if (lower.endsWith(suffix) || lower == suffix.mid(1))
            return true;
    }
    return false;
}

QString AtlassianSite::exampleCloudSite() { return u"https://your-team.atlassian.net"_s; }
QString AtlassianSite::exampleServerSite() { return u"https://jira.example.com/jira"_s; }

std::optional<QUrl> AtlassianSite::components(const QString &typed)
{
    QString text = Text::trimmedWhitespaceAndNewlines(typed);
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(u"://"_s))
        text.prepend(u"https://"_s);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString AtlassianSite::suggestedName(const QString &typed)
{
    const auto url = components(typed);
    if (!url || url->host().isEmpty())
        return {};
    const QString host = url->host().toLower();
    QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    if (isCloudHost(host) && !labels.isEmpty()) {
        labels = labels.mid(0, 1);
    } else {
        // A single label such as localhost is kept, as dropping it would leave no name.
        if (labels.size() > 1)
            labels.removeLast();
        if (!labels.isEmpty() && labels.first() == u"www"_s)
            labels.removeFirst();
    }
    QString name = labels.join(u'-');
    // Anything but ASCII letters and digits becomes a hyphen, and the loops below trim hyphens
    // from both ends.
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            c = u'-';
    }
    while (name.startsWith(u'-'))
        name.remove(0, 1);
    while (name.endsWith(u'-'))
        name.chop(1);
    return name;
}

// The QString alternative is a refusal and the QUrl alternative a usable site, so callers must
// test which one they hold. Checks run from the most basic to the most specific, and the first
// failure decides the sentence.
std::variant<QUrl, QString> AtlassianSite::check(const QString &typed, const QString &service)
{
    const QString notAnAddress = u"Enter the site as an address, e.g. "_s + exampleCloudSite() + u"."_s;
    if (Text::trimmedWhitespaceAndNewlines(typed).isEmpty())
        return u"Enter your "_s + service + u" site's address."_s;
    const auto url = components(typed);
    if (!url || url->host().isEmpty())
        return notAnAddress;
    if (url->scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0)
        return u"Use the site's https:// address: the token is never sent unencrypted."_s;
    if (!url->userName().isEmpty() || !url->password().isEmpty())
        return u"Leave the user name out of the site's address."_s;
    const QString host = url->host().toLower();
    QStringList segments;
    if (!isCloudHost(host)) {
        segments = url->path().split(u'/', Qt::SkipEmptyParts);
        for (const QString &segment : segments) {
            const QString lower = segment.toLower();
            if (lower == u"browse"_s || lower == u"secure"_s || lower == u"rest"_s)
                return u"Enter the site's address, not a page's: e.g. "_s + exampleServerSite() + u"."_s;
        }
    }
    // Built from nothing instead of edited, so that a typed query or fragment does not carry over
    // into the base of later requests.
    QUrl site;
    site.setScheme(u"https"_s);
    site.setHost(host);
    // port() is -1 when none was typed.
    if (url->port() >= 0)
        site.setPort(url->port());
    // Joining the non-empty segments removes doubled and trailing slashes: /jira/ becomes /jira.
    site.setPath(segments.isEmpty() ? QString() : u"/"_s + segments.join(u'/'));
    if (!site.isValid() || site.host().isEmpty())
        return notAnAddress;
    return site;
}

// ---------------------------------------------------------------- the credential

AtlassianCredential AtlassianCredential::cloud(const QString &email, const QString &token)
{
    const QString encoded = QString::fromLatin1((email + u':' + token).toUtf8().toBase64());
    // The Base64 text is listed beside the token because it decodes straight back to it: a:b is
    // sent as YTpi, which a search for b alone would not find.
    return {AccessToken(u"Basic "_s + encoded), {AccessToken(token), AccessToken(encoded)}};
}

AtlassianCredential AtlassianCredential::dataCenter(const QString &token)
{
    return {AccessToken(u"Bearer "_s + token), {AccessToken(token)}};
}

// ---------------------------------------------------------------- replies

namespace {

bool atlassianBlank(const QString &text) { return Text::trimmedWhitespaceAndNewlines(text).isEmpty(); }

} // namespace

// Collects texts from each known error shape in a fixed order, since one body may use several. A
// body that is not a JSON object gives an empty list. The texts are returned as received;
// AtlassianClient::check redacts them before they enter an error.
QStringList AtlassianReplies::reasons(QByteArrayView body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return {};
    QStringList out;
    if (const JSONValue *messages = root->member(u"errorMessages"); messages && messages->isArray()) {
        QStringList texts;
        // One entry that is not a string discards the whole list, not just that entry.
        bool allTexts = true;
        for (const JSONValue &each : messages->arrayValue()) {
            if (!each.isString()) {
                allTexts = false;
                break;
            }
            texts.append(each.stringValue());
        }
        if (allTexts)
            out.append(texts);
    }
    if (const JSONValue *errors = root->member(u"errors")) {
        if (errors->isObject()) {
            QList<std::pair<QString, QString>> pairs;
            bool allTexts = true;
            for (const JSONMember &member : errors->objectValue()) {
                if (!member.value.isString()) {
                    allTexts = false;
                    break;
                }
                pairs.append({member.name, member.value.stringValue()});
            }
            if (allTexts) {
                // Sorted by field name so the order does not depend on the reply: summary and
                // assignee come out as assignee's text, then summary's.
                std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
                for (const auto &[key, text] : pairs)
                    out.append(text);
            }
        } else if (errors->isArray()) {
            // In the list form entries are judged singly: a malformed one is skipped and the
            // others still count, title before detail.
            for (const JSONValue &each : errors->arrayValue()) {
                if (!each.isObject())
                    continue;
                for (const char16_t *key : {u"title", u"detail"}) {
                    const JSONValue *text = each.member(QStringView(key));
                    if (text && text->isString() && !atlassianBlank(text->stringValue()))
                        out.append(text->stringValue());
                }
            }
        }
    }
    if (const JSONValue *data = root->member(u"data"); data && data->isObject()) {
        if (const JSONValue *errors = data->member(u"errors"); errors && errors->isArray()) {
            for (const JSONValue &each : errors->arrayValue()) {
                const JSONValue *message = each.isObject() ? each.member(u"message") : nullptr;
                const JSONValue *translation =
                    message && message->isObject() ? message->member(u"translation") : nullptr;
                if (translation && translation->isString() && !atlassianBlank(translation->stringValue()))
                    out.append(translation->stringValue());
            }
        }
    }
    if (const JSONValue *message = root->member(u"message"); message && message->isString()) {
        // Strips a leading dotted exception class, so "com.example.NotFoundException: No such
        // page" becomes "No such page". At least one dot is required, which leaves ordinary text
        // with a colon intact.
        static const QRegularExpression exception(u"^[a-z][A-Za-z0-9_$]*(\\.[A-Za-z0-9_$]+)+: "_s);
        const QString text = Text::trimmedWhitespaceAndNewlines(QString(message->stringValue()).remove(exception));
        // This text may repeat one gathered above, so it is added only when new.
        if (!text.isEmpty() && !out.contains(text))
            out.append(text);
    }
    return out;
}

// Looks at headers alone, because such a reply can carry a success status. AtlassianClient::check
// asks this first, and only when it has a credential, then reports the reply as unauthorized.
bool AtlassianReplies::fellBackToAnonymous(const HTTPReply &reply)
{
    // A missing header becomes an empty text, which matches neither reason.
    const QString reason = reply.header(u"X-Seraph-LoginReason").value_or(QString()).toUpper();
    if (reason.contains(u"AUTHENTICATED_FAILED"_s) || reason.contains(u"AUTHENTICATION_DENIED"_s))
        return true;
    const std::optional<QString> user = reply.header(u"X-AUSERNAME");
    return user && user->toLower() == u"anonymous"_s;
}
