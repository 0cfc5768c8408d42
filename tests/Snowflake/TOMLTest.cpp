/*
 * Checks a line-based TOML reader by building a TOMLDocument from literal text and then looking at
 * what it stored and what it complained about. Values are found through a table path, where the
 * empty path means the root table, and warnings are compared as whole strings that carry a line
 * number counted from one. Together the cases fix which part of TOML is accepted, and that
 * anything else is skipped with a warning while reading goes on. Many checks dereference the root
 * table directly, relying on it being there for any input.
 */
#include "SQL/TOML.h"

#include <gtest/gtest.h>

using Value = TOMLDocument::Value;

namespace {

// Parses the text afresh and looks up one root key. A missing key comes back as nothing, not as a
// default value, so a caller comparing with an optional can tell "absent" from "present but
// empty".
std::optional<Value> rootValue(const QString &text, const QString &key)
{
    const TOMLDocument doc(text);
    const auto root = doc.table({});
    if (!root || !root->contains(key))
        return std::nullopt;
    return root->value(key);
}

} // namespace

// The root table exists before any key or header is read, so empty text gives one empty table and
// not zero tables.
TEST(TOMLReader, EmptyTextHasOnlyTheRootTable)
{
    const TOMLDocument doc(u"");
    ASSERT_EQ(doc.tables.size(), 1);
    EXPECT_TRUE(doc.table({}).has_value());
    EXPECT_TRUE(doc.table({})->isEmpty());
    EXPECT_TRUE(doc.warnings.isEmpty());
}

struct ValueCase {
    const char *line;
    std::optional<Value> expected; // nothing: refused with a warning
};

// The kind of a value matters as much as its number: 443 is an integer, 443.0 a floating point
// value and "443" a string. A hexadecimal 0x10 is expected as the floating point 16.0, while 1_000
// stays an integer.
TEST(TOMLReader, ReadsEachKindOfValue)
{
    // The accented letter is written as an escape so the expected text does not depend on how this
    // source file is encoded.
    const QString e = QString::fromUtf8("a\u00e9b");
    const ValueCase cases[] = {
        {"x = 443", Value::integer(443)},
        {"x = \"443\"", Value::string(QStringLiteral("443"))},
        {"x = 443.0", Value::floatingPoint(443.0)},
        {"x = 1_000", Value::integer(1000)},
        {"x = -17", Value::integer(-17)},
        {"x = +17", Value::integer(17)},
        {"x = 1e3", Value::floatingPoint(1000.0)},
        {"x = 0x10", Value::floatingPoint(16.0)},
        {"x = -2.5", Value::floatingPoint(-2.5)},
        {"x = true", Value::boolean(true)},
        {"x = false # no", Value::boolean(false)},
        {"x = \"a\\u00e9b\"", Value::string(e)},
        {"x = \"tab\\there\\\\ \\\"q\\\"\"", Value::string(QStringLiteral("tab\there\\ \"q\""))},
        {"x = \"\\U0001F600\"", Value::string(QString::fromUtf8("\U0001F600"))},
        {"x = 'C:\\path'", Value::string(QStringLiteral("C:\\path"))},
        {"x = ''", Value::string(QString())},
        {"x = 1 # note", Value::integer(1)},
        {"x\t=\t\"v\"\t", Value::string(QStringLiteral("v"))},
        // refused
        {"x = inf", std::nullopt},
        {"x = nan", std::nullopt},
        {"x = 1e999", std::nullopt},
        {"x = True", std::nullopt},
        {"x = value", std::nullopt},
        {"x = \"\\q\"", std::nullopt},
        {"x = \"open", std::nullopt},
        {"x = \"\\uD800\"", std::nullopt},
        {"x = \"\\U00110000\"", std::nullopt},
        {"x = \"\\u12\"", std::nullopt},
        {"x = 1 2", std::nullopt},
        {"x = 2026-01-02", std::nullopt},
        {"x = 0b101", std::nullopt},
        {"x = 0x-1", std::nullopt},
        {"x = --1", std::nullopt},
        {"x = ", std::nullopt},
        {"x = _", std::nullopt},
        {"a.b = 1", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const TOMLDocument doc(line);
        // Adds the case's text to any failure reported in this pass of the loop.
        SCOPED_TRACE(c.line);
        if (c.expected) {
            EXPECT_TRUE(doc.warnings.isEmpty()) << doc.warnings.join(u'|').toStdString();
            EXPECT_EQ(rootValue(line, QStringLiteral("x")), c.expected);
        } else {
            // The whole root table must be empty, not just lack x, so a refused a.b = 1 cannot
            // slip in under some other key.
            EXPECT_EQ(doc.warnings, QStringList{QStringLiteral("Line 1: unsupported or malformed entry is skipped.")});
            EXPECT_TRUE(doc.table({})->isEmpty());
        }
    }
}

// A string converts only when its whole text is a number that fits: a sign is allowed, a leading
// space is not, and twenty nines exceed a 64-bit integer and give nothing instead of a wrapped
// number. Floating point values and booleans give nothing, even a whole 443.0.
TEST(TOMLReader, IntValueReadsIntegersAndDecimalStrings)
{
    EXPECT_EQ(Value::integer(443).intValue(), 443);
    EXPECT_EQ(Value::string(QStringLiteral("443")).intValue(), 443);
    EXPECT_EQ(Value::string(QStringLiteral("+8443")).intValue(), 8443);
    EXPECT_EQ(Value::string(QStringLiteral("-1")).intValue(), -1);
    EXPECT_EQ(Value::string(QStringLiteral(" 443")).intValue(), std::nullopt);
    EXPECT_EQ(Value::string(QStringLiteral("99999999999999999999")).intValue(), std::nullopt);
    EXPECT_EQ(Value::floatingPoint(443.0).intValue(), std::nullopt);
    EXPECT_EQ(Value::boolean(true).intValue(), std::nullopt);
    EXPECT_EQ(Value::integer(1).stringValue(), std::nullopt);
}

// Quotes are stripped from keys, an empty quoted key is legal, and bare keys may hold dashes and
// letters outside ASCII.
TEST(TOMLReader, QuotedAndBareKeys)
{
    const TOMLDocument doc(u"\"my key\" = 1\n'lit' = 2\n\"\" = 3\nkey_with-dash = 4\n\u00e9t\u00e9 = 5\n");
    EXPECT_TRUE(doc.warnings.isEmpty());
    const auto root = *doc.table({});
    EXPECT_EQ(root.value(QStringLiteral("my key")), Value::integer(1));
    EXPECT_EQ(root.value(QStringLiteral("lit")), Value::integer(2));
    // A null QString compares equal to an empty one, so this finds the key written as "".
    EXPECT_EQ(root.value(QString()), Value::integer(3));
    EXPECT_EQ(root.value(QStringLiteral("key_with-dash")), Value::integer(4));
    EXPECT_EQ(root.value(QString::fromUtf8("\u00e9t\u00e9")), Value::integer(5));
}

// A dot splits a header into path parts unless it is quoted: [connections.dev] has two parts,
// ["a.b"] has one. Spaces around the parts are dropped.
TEST(TOMLReader, TableHeaders)
{
    struct Case {
        const char *header;
        // Nothing here means the header must be refused.
        std::optional<QStringList> path;
    };
    const Case cases[] = {
        {"[connections.dev]", QStringList{QStringLiteral("connections"), QStringLiteral("dev")}},
        {"[ connections . 'my conn' ]", QStringList{QStringLiteral("connections"), QStringLiteral("my conn")}},
        {"[\"a.b\"]", QStringList{QStringLiteral("a.b")}},
        {"[dev] # comment", QStringList{QStringLiteral("dev")}},
        {"[]", std::nullopt},
        {"[a.]", std::nullopt},
        {"[a] b", std::nullopt},
        {"[a", std::nullopt},
        {"[a b]", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        // The key on the second line shows where entries go after the header: into the named
        // table, or nowhere when the header is refused. The outer QString makes the concatenation
        // a real string even where + yields a string builder expression.
        const TOMLDocument doc(QString(QString::fromUtf8(c.header) + QStringLiteral("\nk = 1\n")));
        if (c.path) {
            EXPECT_TRUE(doc.warnings.isEmpty());
            // Must stop the test on failure, since the next line dereferences the same lookup.
            ASSERT_TRUE(doc.table(*c.path).has_value());
            EXPECT_EQ(doc.table(*c.path)->value(QStringLiteral("k")), Value::integer(1));
            EXPECT_TRUE(doc.table({})->isEmpty());
        } else {
            EXPECT_EQ(doc.warnings, QStringList{QStringLiteral("Line 1: unreadable table header; the section is skipped.")});
            // A refused header leaves no table behind, and its key must not fall into the root
            // table.
            EXPECT_EQ(doc.tables.size(), 1);
            EXPECT_TRUE(doc.table({})->isEmpty());
        }
    }
}

// The second [dev] adds to the first: a stays 1, b goes from 1 to 2 and c is new, so three keys
// remain and no warning is given.
TEST(TOMLReader, SectionsReopenAndKeysOverwrite)
{
    const TOMLDocument doc(u"top = 'root'\n[dev]\na = 1\nb = 1\n[prod]\nx = 1\n[dev]\nb = 2\nc = 3\n[a.b]\n");
    EXPECT_TRUE(doc.warnings.isEmpty());
    EXPECT_EQ(doc.table({})->value(QStringLiteral("top")), Value::string(QStringLiteral("root")));
    const auto dev = *doc.table({QStringLiteral("dev")});
    EXPECT_EQ(dev.size(), 3);
    EXPECT_EQ(dev.value(QStringLiteral("a")), Value::integer(1));
    EXPECT_EQ(dev.value(QStringLiteral("b")), Value::integer(2));
    EXPECT_EQ(dev.value(QStringLiteral("c")), Value::integer(3));
    EXPECT_TRUE(doc.table({QStringLiteral("a"), QStringLiteral("b")}).has_value());
    // [a.b] makes a table for the full path only, even with no keys in it; the parent a does not
    // come into being.
    EXPECT_FALSE(doc.table({QStringLiteral("a")}).has_value());
}

TEST(TOMLReader, ArraysOfTablesSkipTheirSection)
{
    const TOMLDocument doc(u"[[x]]\nk = 1\n[y]\nm = 2\n");
    EXPECT_EQ(doc.warnings, QStringList{QStringLiteral("Line 1: arrays of tables are not supported; the section is skipped.")});
    // Searches every table, because k could have landed under any path; the next plain header ends
    // the skipping.
    for (auto it = doc.tables.cbegin(); it != doc.tables.cend(); ++it)
        EXPECT_FALSE(it.value().contains(QStringLiteral("k")));
    EXPECT_EQ(doc.table({QStringLiteral("y")})->value(QStringLiteral("m")), Value::integer(2));
}

// An unsupported value that spans lines costs one warning, at the line where it starts, and
// reading resumes after its end.
TEST(TOMLReader, MultiLineConstructsAreSkippedWhole)
{
    struct Case {
        const char16_t *text;
        QStringList warnings;
        QStringList keysAfter; // keys the root table must hold
    };
    const QString malformed2 = QStringLiteral("Line 2: unsupported or malformed entry is skipped.");
    const QString malformed1 = QStringLiteral("Line 1: unsupported or malformed entry is skipped.");
    // In the nested case two brackets are open after the first line. The "]" in quotes does not
    // count, the one after 2 closes the inner array, the one in the comment is ignored, and the
    // third line closes the outer array, so b is read.
    const Case cases[] = {
        // closed on one line: nothing after it is skipped
        {u"a = [1, 2]\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        {u"a = { x = 1 }\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        // open array: the following lines are passed over silently
        {u"a = [\n1,\n]\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        // nested brackets, a bracket inside a string and a comment do not close early
        {u"a = [ [1,\n\"]\", 2], # ]\n]\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        // a header inside an unclosed array is passed over with it
        {u"a = [\n[dev]\nk = 1\n]\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        // multi-line strings
        {u"a = \"\"\"\nline one\nline two \"\"\"\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        {u"a = '''\nx = [\n'''\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        {u"a = \"\"\"one line\"\"\"\nb = 1\n", {malformed1}, {QStringLiteral("b")}},
        // a multi-line string never closed ends silently at the end
        {u"ok = 1\na = \"\"\"\nb = 1\n", {malformed2}, {QStringLiteral("ok")}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const TOMLDocument doc(text);
        EXPECT_EQ(doc.warnings, c.warnings);
        EXPECT_EQ(doc.table({})->keys(), c.keysAfter);
        // Catches a [dev] inside an open array being taken for a real header.
        EXPECT_EQ(doc.tables.size(), 1);
    }
}

TEST(TOMLReader, LinesEndAtEveryLineBreakAndAreCountedForWarnings)
{
    // CR LF counts as one break; a form feed, NEL and LS end lines too.
    const TOMLDocument doc(u"a = 1\r\nbad\fb = 2\u0085also bad\u2028c = 3\n  # comment\n\t\n[s]\n");
    EXPECT_EQ(doc.warnings, (QStringList{QStringLiteral("Line 2: unsupported or malformed entry is skipped."),
                                         QStringLiteral("Line 4: unsupported or malformed entry is skipped.")}));
    EXPECT_EQ(doc.table({})->keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(TOMLReader, MalformedLineInsideSkippedSectionStillWarns)
{
    const TOMLDocument doc(u"[a b]\nk = 1\nbroken\nz = [\n]\n[ok]\nv = 'yes'\n");
    EXPECT_EQ(doc.warnings, (QStringList{QStringLiteral("Line 1: unreadable table header; the section is skipped."),
                                         QStringLiteral("Line 3: unsupported or malformed entry is skipped."),
                                         QStringLiteral("Line 4: unsupported or malformed entry is skipped.")}));
    EXPECT_EQ(doc.table({QStringLiteral("ok")})->value(QStringLiteral("v")), Value::string(QStringLiteral("yes")));
    EXPECT_TRUE(doc.table({})->isEmpty());
}
