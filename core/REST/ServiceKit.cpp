/*
 * Builds the sentences that service errors show and the text of some result cells, each from its
 * arguments alone, with no state kept between calls.
 */
#include "REST/ServiceKit.h"

using namespace Qt::StringLiterals;

QString ServiceSentences::noConnector(const QString &service, const std::optional<QString> &name,
                                      const QStringList &available)
{
    // Tests only whether a name was given: an empty one still takes the quoted form below.
    if (!name)
        return u"No "_s + service + u" connector yet. Add one in Settings \u203A Connectors."_s;
    return u"No "_s + service + u" connector named \""_s + *name + u"\". Available: "_s
           + (available.isEmpty() ? u"none"_s : available.join(u", "_s)) + u"."_s;
}

QString ServiceSentences::failed(const QString &service, const QString &context,
                                 const std::optional<HTTPFetchError> &fetch, const std::optional<QString> &said)
{
    QString sentence = context + u": "_s + (fetch ? fetch->message() : QString());
    // The full stop is added whatever the service's words end with.
    if (said)
        sentence += u" "_s + service + u" says: "_s + *said + u"."_s;
    return sentence;
}

QString ServiceSentences::unknownKind(const QString &service, const QString &kind)
{
    return kind + u" is not a "_s + service + u" monitor type this version runs."_s;
}

QString ServiceSentences::refused(const QString &service, const QString &subject, const QString &detail)
{
    return service + u" refused the "_s + subject + u": "_s + detail;
}

ResultCell Cells::decimal(const std::optional<double> &value)
{
    // Tests presence, not value, so 0.0 still makes a cell and only an absent number leaves it
    // null.
    return value ? ResultCell(JSONValue::numberText(*value)) : std::nullopt;
}

QString Cells::joined(const QStringList &texts)
{
    QStringList present;
    for (const QString &text : texts) {
        // Dropping empty texts before the join avoids stray separators: "a", "", "b" gives "a, b".
        // Blanks and duplicates stay, and no texts give an empty string.
        if (!text.isEmpty())
            present.append(text);
    }
    return present.join(u", "_s);
}
