// Reading IMAP responses and writing command arguments.

#include "Services/Mail/IMAPGrammar.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reduces a parse to one comparable string: the error's text when parse throws an IMAPError, or
// "(read)" when it returns. That lets the refusal table and the nesting checks expect either
// outcome with a plain EXPECT_EQ. Any other exception type passes through and fails the calling
// test.
QString imapGrammarProblem(const QByteArray &bytes)
{
    try {
        IMAPResponse::parse(bytes);
        return u"(read)"_s;
    } catch (const IMAPError &error) {
        return error.text();
    }
}

TEST(IMAPGrammar, StatusResponses)
{
    // The bracketed code is split off without its brackets, and the spaces around the remaining
    // text are trimmed on both sides.
    const IMAPResponse ok = IMAPResponse::parse("* OK [CAPABILITY IMAP4rev1 X-GM-EXT-1]  Gimap ready \r\n");
    EXPECT_EQ(ok.kind.type, IMAPResponse::Kind::Type::untagged);
    EXPECT_EQ(ok.status, (IMAPResponse::Status{u"OK"_s, u"CAPABILITY IMAP4rev1 X-GM-EXT-1"_s, u"Gimap ready"_s}));
    // The status word matches in any case and is stored upper-case, while the tag is kept as sent.
    EXPECT_EQ(IMAPResponse::parse("C1 ok done\r\n").status->word, u"OK"_s);
    EXPECT_EQ(IMAPResponse::parse("C1 ok done\r\n").kind.tag, u"C1"_s);
    // With no closing bracket there is no code, so the opening bracket stays part of the text.
    EXPECT_EQ(IMAPResponse::parse("* OK [no close here\r\n").status,
              (IMAPResponse::Status{u"OK"_s, std::nullopt, u"[no close here"_s}));
    // Text after the plus is not parsed as values; otherwise the lone parenthesis would raise "an
    // unclosed (".
    const IMAPResponse plus = IMAPResponse::parse("+ go ahead (\r\n");
    EXPECT_EQ(plus.kind.type, IMAPResponse::Kind::Type::continuation);
    EXPECT_TRUE(plus.values.empty());
    EXPECT_EQ(IMAPResponse::parse("*\r\n").values.size(), 0u);
}

TEST(IMAPGrammar, Values)
{
    // The count stays an atom until number() converts it, and keyword() looks past it to the first
    // word.
    const IMAPResponse exists = IMAPResponse::parse("* 3 EXISTS\r\n");
    EXPECT_EQ(exists.values, (std::vector<IMAPValue>{IMAPValue::atom(u"3"_s), IMAPValue::atom(u"EXISTS"_s)}));
    EXPECT_EQ(exists.keyword(), u"EXISTS"_s);
    EXPECT_EQ(exists.values[0].number(), 3u);

    const IMAPResponse list = IMAPResponse::parse("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n");
    ASSERT_EQ(list.values.size(), 4u);
    EXPECT_EQ(list.values[1], IMAPValue::list({IMAPValue::atom(u"\\HasNoChildren"_s)}));
    EXPECT_EQ(list.values[3], IMAPValue::string("INBOX"));

    // The literal holds a NUL, so the length is passed explicitly; minus 1 drops the terminator
    // the compiler adds. {5} covers NUL, CR, LF, the parenthesis and the quote, so the next
    // parenthesis is the one that closes the list.
    static const char fetch[] = "* 12 FETCH (UID 7 BODY[HEADER.FIELDS (FROM)] {5}\r\n\0\r\n)\")\r\n";
    const IMAPResponse fetched = IMAPResponse::parse(QByteArray(fetch, sizeof fetch - 1));
    EXPECT_EQ(fetched.keyword(), u"FETCH"_s);
    const std::vector<IMAPValue> &items = fetched.values[2].items;
    ASSERT_EQ(items.size(), 4u);
    // Spaces and parentheses inside the square brackets belong to the atom, which is why the list
    // has four items and not more.
    EXPECT_EQ(items[2], IMAPValue::atom(u"BODY[HEADER.FIELDS (FROM)]"_s));
    EXPECT_EQ(items[3], IMAPValue::string(QByteArray("\0\r\n)\"", 5)));

    // NIL is null in any letter case, but NILS is an ordinary atom. The {+5} form reads like {5}.
    const IMAPResponse nils = IMAPResponse::parse("* X nil Nil NIL NILS \"a\\\"b\\\\c\" {+5}\r\nhello\r\n");
    EXPECT_EQ(nils.values[1], IMAPValue::null());
    EXPECT_EQ(nils.values[2], IMAPValue::null());
    EXPECT_EQ(nils.values[3], IMAPValue::null());
    EXPECT_EQ(nils.values[4], IMAPValue::atom(u"NILS"_s));
    EXPECT_EQ(nils.values[5], IMAPValue::string("a\"b\\c"));
    EXPECT_EQ(nils.values[6], IMAPValue::string("hello"));

    // This is 2^64 - 1, the largest value that fits; one more gives nothing instead of wrapping to
    // 0.
    EXPECT_EQ(IMAPValue::atom(u"+18446744073709551615"_s).number(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(IMAPValue::atom(u"18446744073709551616"_s).number(), std::nullopt);
    EXPECT_EQ(IMAPValue::string("5").number(), std::nullopt);
    // E9 alone is not valid UTF-8, and text() still returns a character for it: its Latin-1 value.
    EXPECT_EQ(IMAPValue::string("caf\xE9").text(), u"caf\u00E9"_s);
}

TEST(IMAPGrammar, RefusesWhatItCannotRead)
{
    // The two large literals differ on purpose. Twenty nines do not fit 64 bits, so the size is
    // malformed; 9223372036854775807 is the largest signed 64-bit value, so it is a valid size and
    // fails for lack of bytes. Adding an offset to it would overflow, so the length check has to
    // avoid that sum.
    const struct {
        QByteArray bytes;
        QString phrase;
    } cases[] = {
        {" OK\r\n", u"an empty response"_s},
        {"\r\n", u"an empty response"_s},
        {"C1 FETCH (a)\r\n", u"a tagged response without a status"_s},
        {"* ) x\r\n", u"an unmatched )"_s},
        {"* X \"open\r\n", u"an unclosed quoted string"_s},
        {"* FLAGS (\\Seen \\Draft\r\n)\r\n", u"an unclosed ("_s},
        {"* FLAGS ((a)", u"an unclosed ("_s},
        {"* X {}\r\n", u"a malformed literal"_s},
        {"* X {-1}\r\n", u"a malformed literal"_s},
        {"* X {abc}\r\n", u"a malformed literal"_s},
        {"* X {5\r\n", u"a malformed literal"_s},
        {"* X {99999999999999999999}\r\nabc", u"a malformed literal"_s},
        {"* X {9223372036854775807}\r\nabc", u"a literal cut short"_s},
        {"* X {5}\r\nabc", u"a literal cut short"_s},
        {"* X " + QByteArray("(").repeated(65) + QByteArray(")").repeated(65) + "\r\n", u"a list nested too deeply"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imapGrammarProblem(c.bytes), c.phrase) << c.bytes.left(40).toStdString();
    // Sixty-four levels still read; millions are refused at once, not walked.
    EXPECT_EQ(imapGrammarProblem("* X " + QByteArray("(").repeated(64) + QByteArray(")").repeated(64) + "\r\n"),
              u"(read)"_s);
    // None of these lists is closed, yet the phrase is about nesting: the depth check must fire
    // before the end of the input is reached.
    EXPECT_EQ(imapGrammarProblem("* X " + QByteArray("(").repeated(16'000'000)), u"a list nested too deeply"_s);
}

TEST(IMAPGrammar, ArgumentWireForms)
{
    // Each wire form brings its own leading space, so arguments can be appended straight after the
    // command word.
    EXPECT_EQ(IMAPArgument::atom(u"(UID FLAGS)"_s).wire(), " (UID FLAGS)");
    EXPECT_EQ(IMAPArgument::string(QString()).wire(), " \"\"");
    EXPECT_EQ(IMAPArgument::string(u"a\"b\\c"_s).wire(), " \"a\\\"b\\\\c\"");
    // The size counts UTF-8 bytes, not characters: eight letters, with the u-umlaut taking two
    // bytes, make 9. wire() holds just the announcement; the bytes follow separately.
    EXPECT_EQ(IMAPArgument::string(u"Entw\u00FCrfe"_s).wire(), " {9}\r\n");
    // A control character forces a literal even though the text is plain ASCII.
    EXPECT_TRUE(IMAPArgument::string(u"tab\there"_s).isLiteral());
}

} // namespace
