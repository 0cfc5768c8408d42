#include "Support/Redaction.h"

#include <QtCore/QList>
#include <QtCore/QUrl>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Redaction, TheSecretAndItsLongRuns)
{
    const QString secret = u"pat-0123456789abcdef-secret"_s;
    struct Case {
        QString text;
        QString secret;
        QString expected;
    };
    const QList<Case> cases{
        {u"token "_s + secret + u" expired"_s, secret, u"token <redacted> expired"_s},
        {u"begins pat-0123456789ab..."_s, secret, u"begins <redacted>..."_s},   // a 20-character cut
        {u"ends 89abcdef-secret."_s, secret, u"ends <redacted>."_s},            // a run from its end
        {u"x 0123456789a y"_s, secret, u"x 0123456789a y"_s},                  // 11 characters stay
        {u"pat-0123456789abcdef-secretpat-0123456789ab"_s, secret, u"<redacted>"_s}, // touching runs
        {u"no secret here"_s, secret, u"no secret here"_s},
        {u"password 'hunter2', again hunter2"_s, u"hunter2"_s, u"password '<redacted>', again <redacted>"_s},
        {u"hunter"_s, u"hunter2"_s, u"hunter"_s},                                // a short secret only whole
        {u"anything"_s, QString(), u"anything"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Redaction::redacted(c.text, c.secret), c.expected) << c.text.toStdString();
}

} // namespace

namespace {

TEST(Redaction, TheFormsAServerEchoesASecretIn)
{
    const QString secret = u"Tr0ub4dor&3-horse-battery-staple"_s;
    QString reversed = secret;
    std::reverse(reversed.begin(), reversed.end());
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    const QList<QString> whole{
        secret.toUpper(), secret.toLower(), reversed, percent, percent.toLower(),
    };
    for (const QString &form : whole)
        EXPECT_EQ(Redaction::redacted(u"said ["_s + form + u"] back"_s, secret), u"said [<redacted>] back"_s)
            << form.toStdString();

    // Base64 of longer data holding the secret, in each alignment: what is
    // left is the encoding of the data around it and the few characters that
    // also carry the neighbours' bits.
    for (const QByteArray &before : {QByteArray(), QByteArray("u:"), QByteArray("user:")}) {
        for (const bool urlSafe : {false, true}) {
            const QByteArray data = before + secret.toUtf8() + "!";
            const QString encoded = QString::fromLatin1(
                data.toBase64(urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding));
            const QString out = Redaction::redacted(u"Basic "_s + encoded, secret);
            EXPECT_TRUE(out.contains(Redaction::mark())) << out.toStdString();
            EXPECT_LE(out.size() - Redaction::mark().size() - 6, (before.size() * 4 + 2) / 3 + 6) << out.toStdString();
        }
    }

    // A short secret: its whole forms only.
    EXPECT_EQ(Redaction::redacted(u"2retnuh or HUNTER2, not hunter"_s, u"hunter2"_s),
              u"<redacted> or <redacted>, not hunter"_s);
}

} // namespace
