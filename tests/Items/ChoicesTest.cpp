/*
 * Checks the helpers behind a field where a choice is typed or picked. suggestions() filters an
 * offered list while typing, idFor() turns a typed title into its id, and unlisted() finds saved
 * ids that the list lacks. The three differ in how they treat case and blanks, which the cases pin
 * down. ChoiceList is tested as a key in a set.
 */
#include "Connectors/Choices.h"
#include "ItemsTestSupport.h"

#include <QtCore/QSet>
#include <gtest/gtest.h>

namespace {

QStringList ids(const QList<Choice> &choices)
{
    QStringList result;
    for (const Choice &choice : choices)
        result.append(choice.id);
    return result;
}

// "cor" is found in the id of the first choice but just in the title of the second, so one search
// covers both fields.
const QList<Choice> offered{
    {u"core-billing"_qs, u"Billing"_qs, std::nullopt},
    {u"1202"_qs, u"Core Platform"_qs, std::nullopt},
    {u"ops"_qs, u"Operations"_qs, std::nullopt},
};

TEST(Choices, SuggestionsFilterByTitleOrIdInOfferedOrder)
{
    EXPECT_EQ(ids(Choices::suggestions(offered, u"cor"_qs, {})), (QStringList{u"core-billing"_qs, u"1202"_qs}));
    EXPECT_EQ(ids(Choices::suggestions(offered, u" \tCOR\t "_qs, {})),
              (QStringList{u"core-billing"_qs, u"1202"_qs}));
    EXPECT_EQ(ids(Choices::suggestions(offered, u"ation"_qs, {})), QStringList{u"ops"_qs});
    // Spaces and tabs around the typed text are trimmed, but a line end is not, so it becomes part
    // of the search and nothing matches.
    EXPECT_TRUE(Choices::suggestions(offered, u"cor\n"_qs, {}).isEmpty());
}

TEST(Choices, BlankTypingSuggestsEveryChoiceNotExcluded)
{
    for (const QString &typed : {QString(), u"  \t"_qs})
        EXPECT_EQ(ids(Choices::suggestions(offered, typed, {u"ops"_qs})),
                  (QStringList{u"core-billing"_qs, u"1202"_qs}));
    // Exclusion compares ids exactly.
    EXPECT_EQ(ids(Choices::suggestions(offered, QString(), {u"OPS"_qs})).size(), 3);
}

TEST(Choices, IdForResolvesATypedTitle)
{
    // The titles differ just in case, so both match "SAME" and the first in the list wins.
    const QList<Choice> twins{{u"1"_qs, u"Same"_qs, std::nullopt}, {u"2"_qs, u"same"_qs, std::nullopt}};
    EXPECT_EQ(Choices::idFor(u"core platform"_qs, offered), u"1202"_qs);
    // Titles match regardless of case, but the text is not trimmed: the trailing space prevents a
    // match, and the input comes back unchanged.
    EXPECT_EQ(Choices::idFor(u"Core Platform "_qs, offered), u"Core Platform "_qs);
    EXPECT_EQ(Choices::idFor(u"SAME"_qs, twins), u"1"_qs);
    EXPECT_EQ(Choices::idFor(u"unknown"_qs, offered), u"unknown"_qs);
}

TEST(Choices, UnlistedFlagsSavedIdsTheListLacks)
{
    const QList<Choice> list{{u"abc"_qs, u"A"_qs, std::nullopt}, {u"def"_qs, u"D"_qs, std::nullopt}};
    // "ABC" counts as listed because of "abc", unlike the exclusion in suggestions(), which
    // compares ids exactly.
    EXPECT_EQ(Choices::unlisted({u"ABC"_qs, u"xyz"_qs}, list), QStringList{u"xyz"_qs});
    // Order, spelling and duplicates of the saved ids are kept.
    EXPECT_EQ(Choices::unlisted({u"Xyz"_qs, u"def"_qs, u"Xyz"_qs}, list), (QStringList{u"Xyz"_qs, u"Xyz"_qs}));
}

TEST(Choices, ChoiceListsKeyACache)
{
    const ChoiceList projects(u"projects"_qs, QString(), {{u"workspace"_qs, u"42"_qs}});
    // A set needs equality and hash to agree, so a separately built list with equal parts must be
    // found. Changing the second argument or a value in the map makes a different key.
    QSet<ChoiceList> loaded{projects};
    EXPECT_TRUE(loaded.contains(ChoiceList(u"projects"_qs, QString(), {{u"workspace"_qs, u"42"_qs}})));
    EXPECT_FALSE(loaded.contains(ChoiceList(u"projects"_qs, QString(), {{u"workspace"_qs, u"43"_qs}})));
    EXPECT_FALSE(loaded.contains(ChoiceList(u"projects"_qs, u"a"_qs, {{u"workspace"_qs, u"42"_qs}})));
}

} // namespace
