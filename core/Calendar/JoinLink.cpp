/*
 * Picks a meeting link out of a list of optional texts. Each text first has its redirect links
 * replaced by the addresses they carry, and the result is then matched against a table of patterns
 * per service. Unwrapping has to come first: a redirect usually holds its address percent-encoded,
 * where the patterns' literal slashes would not match. The service name found on the way becomes
 * part of the link's title.
 */
#include "Calendar/JoinLink.h"

#include <QtCore/QRegularExpression>

namespace {

struct Service {
    QString name;
    QList<QRegularExpression> patterns;
};

// A run: characters that are not white space, quotes or angle brackets.
const QString run = QStringLiteral(R"([^\s"<>]+)");

QRegularExpression pattern(const QString &text)
{
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
}

const QList<Service> &services()
{
    // Built on the first call and kept, so the expressions are not set up again for each text.
    static const QList<Service> table = {
        {QStringLiteral("Zoom"),
         {pattern(QStringLiteral(R"(https://(?:[\w-]+\.)?zoom(?:gov)?\.(?:us|com)/(?:j|my|w|s|wc/join)/)") + run)}},
        {QStringLiteral("Teams"),
         {pattern(QStringLiteral(R"(https://teams\.microsoft\.com/(?:l/meetup-join|meet)/)") + run),
          pattern(QStringLiteral(R"(https://teams\.live\.com/meet/)") + run)}},
        {QStringLiteral("Meet"),
         {pattern(QStringLiteral(R"(https://meet\.google\.com/[a-z]{3}-[a-z]{4}-[a-z]{3}(?:\?[^\s"<>]*)?)")),
          pattern(QStringLiteral(R"(https://meet\.google\.com/lookup/)") + run)}},
        {QStringLiteral("Webex"),
         {pattern(QStringLiteral(R"(https://[\w-]+\.webex\.com/(?:[^\s"<>/]+/)?(?:j\.php|meet|join|wbxmjs|m)/?[^\s"<>]*)"))}},
        {QStringLiteral("Whereby"), {pattern(QStringLiteral(R"(https://(?:[\w-]+\.)?whereby\.com/[\w-]+)"))}},
        {QStringLiteral("Around"), {pattern(QStringLiteral(R"(https://(?:meet\.)?around\.co/)") + run)}},
        {QStringLiteral("Slack"), {pattern(QStringLiteral(R"(https://app\.slack\.com/huddle/[A-Za-z0-9]+/[A-Za-z0-9]+)"))}},
        {QStringLiteral("Chime"), {pattern(QStringLiteral(R"(https://chime\.aws/\d{10})"))}},
        {QStringLiteral("GoTo"), {pattern(QStringLiteral(R"(https://(?:meet\.goto\.com|global\.gotomeeting\.com/join)/\d+)"))}},
        {QStringLiteral("Jitsi"), {pattern(QStringLiteral(R"(https://meet\.jit\.si/)") + run)}},
        {QStringLiteral("FaceTime"), {pattern(QStringLiteral(R"(https://facetime\.apple\.com/join#)") + run)}},
    };
    return table;
}

std::optional<QString> target(const QString &link)
{
    const qsizetype question = link.indexOf(u'?');
    const QString query = question < 0 ? link : link.mid(question + 1);
    for (const QString &piece : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        // Passes over pieces with no name or no value: `q`, `=x` and `q=`.
        if (equals <= 0 || equals == piece.size() - 1)
            continue;
        const QString name = piece.left(equals).toLower();
        if (name != QLatin1String("url") && name != QLatin1String("q"))
            continue;
        const QByteArray raw = piece.mid(equals + 1).toUtf8();
        // Escapes that do not decode to UTF-8 leave no target.
        const QByteArray decoded = QByteArray::fromPercentEncoding(raw);
        const QString text = QString::fromUtf8(decoded);
        // Invalid bytes become U+FFFD in the text, so encoding it again gives different bytes:
        // `%FF` comes back as EF BF BD.
        if (text.toUtf8() != decoded)
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

// The link that starts earliest in the text wins, whatever its service's place in the table.
std::optional<JoinLink> first(const QString &text)
{
    std::optional<JoinLink> best;
    qsizetype bestStart = -1;
    for (const Service &service : services()) {
        for (const QRegularExpression &expression : service.patterns) {
            const QRegularExpressionMatch match = expression.match(text);
            if (!match.hasMatch())
                continue;
            // On equal starts the earlier table entry is kept.
            if (best && match.capturedStart() >= bestStart)
                continue;
            QString matched = match.captured();
            while (!matched.isEmpty()) {
                const QChar last = matched.back();
                if (last == u'>' || last == u')' || last == u'.' || last == u'"' || last == u'\'')
                    matched.chop(1);
                else
                    break;
            }
            // `best` changes only after this check, so a malformed address cannot displace a link
            // already found.
            const QUrl url(matched, QUrl::StrictMode);
            if (!url.isValid() || url.isEmpty())
                continue;
            best = JoinLink{service.name, url};
            bestStart = match.capturedStart();
        }
    }
    return best;
}

} // namespace

QString JoinLink::title() const
{
    return service.isEmpty() ? QStringLiteral("Join meeting") : QStringLiteral("Join ") + service;
}

// Works in a single pass: a redirect inside a decoded target stays wrapped, as does one without a
// usable target.
QString JoinLink::unwrapped(const QString &text)
{
    const QRegularExpression wrapper(
        QStringLiteral(R"(https://(?:[\w-]+\.safelinks\.protection\.outlook\.com/|www\.google\.com/url)\?)") + run,
        QRegularExpression::CaseInsensitiveOption);
    QList<QRegularExpressionMatch> matches;
    auto iterator = wrapper.globalMatch(text);
    while (iterator.hasNext())
        matches.append(iterator.next());
    if (matches.isEmpty())
        return text;
    QString result = text;
    // Goes from last to first because a replacement changes the text's length; the offsets of
    // earlier matches, taken from the original text, stay correct.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        if (const std::optional<QString> found = target(matches[i].captured()))
            result.replace(matches[i].capturedStart(), matches[i].capturedLength(), *found);
    }
    return result;
}

// The order of `texts` is their priority: a link in an earlier text beats those in later ones.
std::optional<JoinLink> JoinLink::find(const QList<std::optional<QString>> &texts)
{
    for (const std::optional<QString> &text : texts) {
        if (!text || text->isEmpty())
            continue;
        if (std::optional<JoinLink> link = first(unwrapped(*text)))
            return link;
    }
    return std::nullopt;
}
