// The outside terminals' scripts as text: quoting, folder forms, matching
// clauses and the scripts of each application.

#include "Agents/Hub/TerminalTabFocus.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace TerminalTabFocus;

TEST(TerminalTabFocus, QuotingFolderFormsAndClauses)
{
    // Backslash and double quote each need a backslash inside an AppleScript string: a\b"c becomes
    // a\\b\"c.
    EXPECT_EQ(escaped(QStringLiteral("a\\b\"c")), QStringLiteral("a\\\\b\\\"c"));
    // On macOS /var is a link to /private/var, so a terminal may report either spelling. The given
    // one comes first.
    EXPECT_EQ(cmuxPathCandidates(QStringLiteral("/private/var/nowhere-x")),
              (QStringList{QStringLiteral("/private/var/nowhere-x"), QStringLiteral("/var/nowhere-x")}));
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    // The link and its target lead in that order. Each also has a /private spelling, which makes
    // four forms.
    const QStringList forms = cmuxPathCandidates(link);
    EXPECT_EQ(forms.mid(0, 2), (QStringList{link, QFileInfo(real).canonicalFilePath()}));
    EXPECT_EQ(forms.size(), 4);

    // The ID wins over the folder, because several terminals can be in the same folder.
    EXPECT_EQ(condition(QStringLiteral("S-1"), QStringLiteral("/x")), QStringLiteral("id of term is \"S-1\""));
    // Without an ID each folder form becomes a clause of its own, joined by "or", with the quote
    // in the path escaped.
    EXPECT_EQ(condition(std::nullopt, QStringLiteral("/nowhere/a\"b")),
              QStringLiteral("working directory of term is \"/nowhere/a\\\"b\" or "
                             "working directory of term is \"/private/nowhere/a\\\"b\""));
    // With neither an ID nor a folder there is nothing to match, so no clause comes back.
    EXPECT_FALSE(condition(std::nullopt, std::nullopt));
    // The first environment has the variable but no value, so it is passed over and s9 comes from
    // the second.
    EXPECT_EQ(surfaceID({{QStringLiteral("CMUX_SURFACE_ID=")}, {QStringLiteral("A=1"), QStringLiteral("CMUX_SURFACE_ID=s9")}}),
              QStringLiteral("s9"));
}

TEST(TerminalTabFocus, ScriptsOfEachApplication)
{
    // The device name gains its /dev/ here, and the script returns at the first matching tab.
    EXPECT_EQ(selectScript(QString::fromLatin1(terminal), QStringLiteral("ttys003"), std::nullopt),
              QStringLiteral("tell application \"Terminal\"\n  repeat with w in windows\n    repeat with t in tabs of w\n"
                             "      if tty of t is \"/dev/ttys003\" then\n        set selected of t to true\n"
                             "        set index of w to 1\n        return \"found\"\n      end if\n    end repeat\n"
                             "  end repeat\nend tell"));
    // iTerm cannot be searched without a device or a clause, so there is no script.
    EXPECT_FALSE(selectScript(QString::fromLatin1(iterm), std::nullopt, std::nullopt));
    // An application that is not known gets no script, even with both a device and a clause.
    EXPECT_FALSE(selectScript(QStringLiteral("org.example.other"), QStringLiteral("ttys1"), QStringLiteral("x")));
    EXPECT_TRUE(selectScript(QString::fromLatin1(ghostty), std::nullopt, QStringLiteral("c"))->contains(
        QStringLiteral("\n          focus term\n")));
    // The clause that was enough to select a Ghostty terminal is not enough to type into one.
    EXPECT_FALSE(typeScript(QStringLiteral("hi"), QString::fromLatin1(ghostty), std::nullopt, QStringLiteral("c")));
    const auto cmuxTyping = typeScript(QStringLiteral("say \"hi\""), QString::fromLatin1(cmux), std::nullopt,
                                       QStringLiteral("id of term is \"s\""));
    ASSERT_TRUE(cmuxTyping);
    // The reply goes in as text with its quotes escaped, and the return that submits it follows as
    // a separate action.
    EXPECT_TRUE(cmuxTyping->contains(QStringLiteral("          input text \"say \\\"hi\\\"\" to term\n"
                                                    "          perform action \"text:\\r\" on term\n")));
    EXPECT_TRUE(typeScript(QStringLiteral("ok"), QString::fromLatin1(iterm), QStringLiteral("ttys2"), std::nullopt)
                    ->contains(QStringLiteral("          tell s to write text \"ok\"\n")));
    EXPECT_FALSE(typeScript(QStringLiteral("ok"), QString::fromLatin1(iterm), QStringLiteral("ttys2"), std::nullopt)
                     ->endsWith(u'\n'));
}
