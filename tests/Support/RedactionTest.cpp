#include "Support/Redaction.h"

#include <QtCore/QList>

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
