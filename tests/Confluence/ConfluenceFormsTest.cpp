// The key:value queries of the Confluence mentions and tasks monitors.

#include "Services/Confluence/ConfluenceClient.h"
#include "Services/Confluence/ConfluenceQueryForms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The parsers throw a ConfluenceError that carries the exact sentence, while fromQuery gives an
// empty result for the same text, so each refused text below is tried both ways.
TEST(ConfluenceForms, ReadAndWriteMentionsAndTasks)
{
    EXPECT_EQ(ConfluenceMentionsForm::parse(QString()), ConfluenceMentionsForm());
    EXPECT_EQ(ConfluenceMentionsForm().query(), u"within:7d"_s);
    EXPECT_EQ(ConfluenceTasksForm().query(), u"status:open"_s);
    // Repeated space: keys add up in the order typed and keep their case, while WITHIN:30D is read
    // without regard to case: within holds 30d and days() makes 30 of it.
    const auto mentions = ConfluenceMentionsForm::parse(u"space:ENG space:~u123 WITHIN:30D"_s);
    EXPECT_EQ(mentions.spaces, (QStringList{u"ENG"_s, u"~u123"_s}));
    EXPECT_EQ(mentions.within, u"30d"_s);
    EXPECT_EQ(mentions.days(), 30);
    EXPECT_EQ(mentions.query(), u"space:ENG space:~u123 within:30d"_s);
    // query() writes status before due-within whatever order was typed, so this text comes back
    // rearranged and in lower case.
    const auto tasks = ConfluenceTasksForm::parse(u"due-within:3d status:Open"_s);
    EXPECT_EQ(tasks.status, u"open"_s);
    EXPECT_EQ(tasks.dueDays(), 3);
    EXPECT_EQ(tasks.query(), u"status:open due-within:3d"_s);
    EXPECT_EQ(ConfluenceTasksForm::parse(u"status:Overdue"_s).status, u"overdue"_s);
    EXPECT_EQ(ConfluenceTasksForm().dueDays(), std::nullopt);
    EXPECT_EQ(ConfluenceMentionsForm::label(u"1d"_s), u"1 day"_s);
    EXPECT_EQ(ConfluenceMentionsForm::label(u"14d"_s), u"14 days"_s);
    EXPECT_EQ(ConfluenceMentionsForm::label(QString()), u"0 days"_s);
    // The field can be set without going through parse, so days() has to cope with text that holds
    // no number: xd gives the default of 7.
    ConfluenceMentionsForm odd;
    odd.within = u"xd"_s;
    EXPECT_EQ(odd.days(), 7);

    // A space key takes no hyphen, and a lone ~ is no personal key. A second within: is refused
    // although both values are allowed ones.
    const QList<std::pair<QString, QString>> mentionRefusals{
        {u"space:ENG-DOCS"_s, u"space:ENG-DOCS is not a space key, like space:ENG (a personal space's starts with ~)."_s},
        {u"space:~"_s, u"space:~ is not a space key, like space:ENG (a personal space's starts with ~)."_s},
        {u"within:2d"_s, u"within:2d is not one of 1d, 3d, 7d, 14d or 30d."_s},
        {u"within:7d within:3d"_s, u"within: is given twice; give it once."_s},
    };
    for (const auto &[text, sentence] : mentionRefusals) {
        try {
            ConfluenceMentionsForm::parse(text);
            FAIL() << text.toStdString();
        } catch (const ConfluenceError &error) {
            EXPECT_EQ(error.message(), sentence);
            EXPECT_EQ(error.kind(), ConfluenceError::Kind::invalid);
        }
        EXPECT_FALSE(ConfluenceMentionsForm::fromQuery(text));
    }
    // 14d is a look-back for mentions but not a span for due-within. Two keys that are fine alone
    // can still be refused together, as in the second row.
    const QList<std::pair<QString, QString>> taskRefusals{
        {u"status:closed"_s, u"status:closed is not one of open or overdue."_s},
        {u"status:overdue due-within:3d"_s, u"due-within: is for open tasks; overdue ones are already due."_s},
        {u"due-within:14d"_s, u"due-within:14d is not one of 1d, 3d or 7d."_s},
    };
    for (const auto &[text, sentence] : taskRefusals) {
        try {
            ConfluenceTasksForm::parse(text);
            FAIL() << text.toStdString();
        } catch (const ConfluenceError &error) {
            EXPECT_EQ(error.message(), sentence);
        }
        EXPECT_FALSE(ConfluenceTasksForm::fromQuery(text));
    }
}

} // namespace
