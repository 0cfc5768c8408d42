/*
 * Turns what a user typed for a Gmail monitor into a single search line. The text is first cut
 * into trimmed, non-empty lines. The senders form sorts these into addresses and extra search
 * words, and its search joins both with fixed terms for unread inbox mail; a free query just has
 * its lines joined by spaces. A malformed address or an empty free query ends in
 * GmailError::invalid.
 */
#include "Services/Gmail/GmailProvider.h"

#include "Support/Text.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString gmailExampleAddress = u"ada@example.com"_s;
const QString gmailExampleDomain = u"example.org"_s;

QString gmailTrimmedHorizontal(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b).isSpace())
        ++b;
    while (e > b && text.at(e - 1).isSpace())
        --e;
    return text.mid(b, e - b);
}

QStringList gmailLines(const QString &text)
{
    QStringList lines;
    for (const QString &piece : Text::splitLines(text)) {
        const QString trimmed = gmailTrimmedHorizontal(piece);
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

} // namespace

GmailSendersForm GmailSendersForm::parse(const QString &body, bool requiringSenders)
{
    // The part before the @ is optional, so @example.org passes as a whole domain. A dot with text
    // after it is required: ada@example fails, and so does an address that ends in a dot.
    static const QRegularExpression sender(u"^([^@\\s()\"{}]+)?@[^@\\s()\"{}]+\\.[^@\\s()\"{}.]+$"_s);
    GmailSendersForm form;
    QStringList words;
    for (const QString &line : gmailLines(body)) {
        const bool hasSpace = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
        if (!line.contains(u'@') || hasSpace || line.contains(u':')) {
            words.append(line);
            continue;
        }
        if (!sender.match(line).hasMatch())
            throw GmailError::invalid(line + u" is not an address ("_s + gmailExampleAddress + u") or a domain (@"_s
                                      + gmailExampleDomain + u")."_s);
        form.senders.append(line);
    }
    form.also = words.join(u' ');
    if (requiringSenders && form.senders.isEmpty())
        throw GmailError::invalid(u"Add an address ("_s + gmailExampleAddress + u") or a domain (@"_s
                                  + gmailExampleDomain + u"), one per line."_s);
    return form;
}

QStringList GmailSendersForm::alsoLine(const QString &also)
{
    return {gmailTrimmedHorizontal(also)};
}

QString GmailSendersForm::search() const
{
    QStringList pieces{u"from:("_s + senders.join(u" OR "_s) + u')', u"is:unread"_s, u"in:inbox"_s};
    if (!also.isEmpty())
        pieces.append(also);
    return pieces.join(u' ');
}

QString GmailQuery::oneLine(const QString &text)
{
    return gmailLines(text).join(u' ');
}

QString GmailQuery::written(const QString &body)
{
    const QString search = oneLine(body);
    if (search.isEmpty())
        throw GmailError::invalid(u"Write the Gmail search to run."_s);
    return search;
}
