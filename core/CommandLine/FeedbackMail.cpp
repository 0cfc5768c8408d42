#include "CommandLine/FeedbackMail.h"

#include "Transports/HTTP.h"

#include <QtCore/QStringList>

namespace FeedbackMail {

QString address()
{
    return QStringLiteral("support@quenlark.app");
}

namespace {
// Every line break becomes one CR LF pair, whatever the text had.
QString crlf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}
} // namespace

QString url(Kind kind, const QString &app, const QString &version, const QString &system,
            const std::optional<QString> &report)
{
    const QString context = app + u' ' + version + QStringLiteral(", ") + system;
    const QString subject = app + (kind == Kind::feedback ? QStringLiteral(" feedback") : QStringLiteral(" problem report"));
    QStringList lines;
    if (kind == Kind::problem)
        lines << QStringLiteral("What happened:") << QString() << QStringLiteral("What I expected:") << QString()
              << QStringLiteral("Connector (Snowflake, GitHub, Jira) or agent:") << QString()
              << QStringLiteral("The exact error, as shown:") << QString() << QStringLiteral("--");
    else
        lines << QString() << QString() << QStringLiteral("--");
    lines << context;
    QString body = lines.join(u'\n');
    if (report)
        body += QStringLiteral("\n\n") + *report;
    // Texts from our own strings and the report are valid Unicode; a lone
    // surrogate would be dropped rather than break the link.
    const QString encodedSubject = URLEncoding::encode(crlf(subject)).value_or(QString());
    const QString encodedBody = URLEncoding::encode(crlf(body)).value_or(QString());
    return QStringLiteral("mailto:") + address() + QStringLiteral("?subject=") + encodedSubject + QStringLiteral("&body=")
        + encodedBody;
}

} // namespace FeedbackMail
