// Decoding mail as servers hand it over: addresses, headers, encoded words,
// transfer encodings, charsets, mailbox names and body structures.

#include "Connectors/CellDisplay.h"
#include "Services/Gmail/GmailProvider.h"
#include "Services/Mail/IMAPGrammar.h"
#include "Services/Mail/MIME.h"
#include "Support/ShownText.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MIME, Addresses)
{
    // A comma separates addresses only outside quotes and angle brackets, so this gives three
    // entries, not five.
    EXPECT_EQ(MIME::addresses(u"\"Lovelace, Ada\" <ada@example.com>, <odd,one@example.com>, bob@example.org"_s),
              (QList<MIME::Address>{{u"Lovelace, Ada"_s, u"ada@example.com"_s},
                                    {std::nullopt, u"odd,one@example.com"_s},
                                    {std::nullopt, u"bob@example.org"_s}}));
    // An empty quoted name counts as no name, so callers need not test for an empty string as
    // well.
    EXPECT_EQ(MIME::addresses(u"\"\" <x@example.com>"_s), (QList<MIME::Address>{{std::nullopt, u"x@example.com"_s}}));
    EXPECT_TRUE(MIME::addresses(u" , ,\t"_s).isEmpty());
    EXPECT_TRUE(MIME::addresses(std::nullopt).isEmpty());
}

TEST(MIME, GroupsAndSpoofedNames)
{
    EXPECT_TRUE(MIME::addresses(u"undisclosed-recipients:;"_s).isEmpty());
    EXPECT_TRUE(MIME::addresses(u"undisclosed-recipients: ;"_s).isEmpty());
    EXPECT_EQ(MIME::addresses(u"Team: a@x.example, \"B; C\" <b@y.example>;, c@z.example"_s),
              (QList<MIME::Address>{{std::nullopt, u"a@x.example"_s},
                                    {u"B; C"_s, u"b@y.example"_s},
                                    {std::nullopt, u"c@z.example"_s}}));
    // A colon inside a quoted name or a comment starts no group.
    EXPECT_EQ(MIME::addresses(u"\"Re: Ada\" <ada@example.com> (note: here)"_s).size(), 1);

    // A name that contains an address is shown together with the real one, so it cannot pass for
    // the sender. The exception is a name equal to the real address in any letter case, which is
    // shown once. Without a name the address stands in.
    const struct {
        MIME::Address address;
        QString shown;
    } names[] = {
        {{u"security@bank.example"_s, u"x@evil.example"_s}, u"security@bank.example <x@evil.example>"_s},
        {{u"Bank (support@bank.example)"_s, u"x@evil.example"_s}, u"Bank (support@bank.example) <x@evil.example>"_s},
        {{u"X@Evil.example"_s, u"x@evil.example"_s}, u"X@Evil.example"_s},
        {{u"Ada Lovelace"_s, u"ada@example.com"_s}, u"Ada Lovelace"_s},
        {{std::nullopt, u"ada@example.com"_s}, u"ada@example.com"_s},
    };
    for (const auto &n : names)
        EXPECT_EQ(MIME::shownName(n.address), n.shown) << n.shown.toStdString();
}

// Headers a hostile sender writes, through the decoding, the row a monitor
// keeps (as read) and the text shown for it (no controls, no reversal).
TEST(MIME, HostileHeadersThroughRows)
{
    // Each case expects two subjects: the stored one keeps every control character as decoded, the
    // shown one has them removed. CR, LF and NUL vanish without a space, giving "InvoicePaid now",
    // while a tab turns into a space.
    const struct {
        const char *name;
        QByteArray headers;
        QString storedSubject;
        QString shownSubject;
        QString shownFrom;
    } cases[] = {
        {"line breaks and NUL in an encoded word",
         "Subject: =?utf-8?q?Invoice=0D=0APaid=00_now?=\r\nFrom: a@example.com\r\n",
         u"Invoice\r\nPaid"_s + QChar(0) + u" now"_s, u"InvoicePaid now"_s, u"a@example.com"_s},
        {"a right-to-left override and isolates",
         "Subject: =?utf-8?b?UmVwb3J04oCuZmRwLmV4ZQ==?= =?utf-8?q?_=E2=81=A6x=E2=81=A9?=\r\nFrom: a@example.com\r\n",
         u"Report\u202Efdp.exe \u2066x\u2069"_s,
         u"Reportfdp.exe x"_s, u"a@example.com"_s},
        {"tabs, C1 controls and DEL",
         "Subject: =?utf-8?q?a=09b=C2=85c=7Fd?=\r\nFrom: a@example.com\r\n", u"a\tb\u0085c\u007Fd"_s,
         u"a bcd"_s, u"a@example.com"_s},
        {"a display name carrying another address",
         "Subject: Your account\r\nFrom: \"security@bank.example\" <x@evil.example>\r\n", u"Your account"_s,
         u"Your account"_s, u"security@bank.example <x@evil.example>"_s},
        {"a group as the sender",
         "Subject: Hi\r\nFrom: undisclosed-recipients:;\r\n", u"Hi"_s, u"Hi"_s, u"NULL"_s},
        {"a controlled display name",
         "Subject: Hi\r\nFrom: =?utf-8?q?Ada=E2=80=AE_=0Aevil?= <ada@example.com>\r\n", u"Hi"_s, u"Hi"_s,
         u"Ada evil"_s},
    };
    // Columns are found by name, so the test does not depend on their order in a row.
    const QStringList columns = GmailEmail::columns();
    const qsizetype subjectColumn = columns.indexOf(u"SUBJECT"_s);
    const qsizetype fromColumn = columns.indexOf(u"FROM"_s);
    for (const auto &c : cases) {
        // Builds by hand the items a FETCH would deliver, keyed by the item names. The numbers go
        // in as atoms, since number() gives nothing for a string.
        IMAPSession::FetchItems items;
        items.insert(u"UID"_s, IMAPValue::atom(u"7"_s));
        items.insert(u"X-GM-MSGID"_s, IMAPValue::atom(u"99"_s));
        items.insert(u"BODY[HEADER.FIELDS (SUBJECT FROM)]"_s, IMAPValue::string(c.headers));
        const std::optional<GmailEmail> email = GmailEmail::fromFetch(items);
        ASSERT_TRUE(email) << c.name;
        const ResultRow row = email->row(GmailAccount{u"me@gmail.com"_s, {}});
        // The row is checked before the formatter touches it: the cleaning belongs to display, not
        // to storage.
        EXPECT_EQ(row[subjectColumn], c.storedSubject) << c.name;
        EXPECT_EQ(CellFormatter::display(row[subjectColumn], u"text"_s, QTimeZone::utc()), c.shownSubject) << c.name;
        // A From header with nothing but an empty group leaves no address, and the cell then
        // displays as NULL.
        EXPECT_EQ(CellFormatter::display(row[fromColumn], u"text"_s, QTimeZone::utc()), c.shownFrom) << c.name;
        const QString shown = CellFormatter::display(row[subjectColumn], u"text"_s, QTimeZone::utc());
        // Tests the rule itself next to the expected text, one UTF-16 unit at a time, so a hidden
        // character copied into the table by mistake would still be caught.
        EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](QChar ch) { return Text::isHiddenWhenShown(ch.unicode()); }))
            << c.name;
    }
}

TEST(MIME, HeadersAndEncodedWords)
{
    // Takes the first eight lines of the stored mail and appends a second From and a folded
    // header. join leaves no line end after the last line, hence the leading CRLF.
    const QHash<QString, QString> headers =
        MIME::headers(TestSupport::readFixture(u"mail/2-alternative.eml"_s).split('\n').mid(0, 8).join('\n')
                      + "\r\nFrom: second@example.com\r\nX-Folded: one\r\n\ttwo\r\n");
    EXPECT_EQ(headers.value(u"subject"_s), u"Entw\u00FCrfe f\u00FCrdie Woche"_s);
    // The From from the stored mail is returned, not the appended one: the first of two equal
    // headers wins. Keys are lower-case.
    EXPECT_EQ(headers.value(u"from"_s), u"J\u00FCrgen <juergen@example.de>"_s);
    // The line break and the tab of a folded header collapse to one space.
    EXPECT_EQ(headers.value(u"x-folded"_s), u"one two"_s);

    // White space between two encoded words is dropped, but kept beside plain text: a and b join
    // to "ab", while c keeps its spaces. In the Q encoding an underscore is a space and =3D an
    // equals sign.
    EXPECT_EQ(MIME::decodeWords(u"=?utf-8?q?a?= =?utf-8?q?b?= c =?UTF-8?Q?d_e=3D?="_s), u"ab c d e="_s);
    // A word with an unknown charset or broken base64 stays exactly as written, not half decoded.
    EXPECT_EQ(MIME::decodeWords(u"=?x-unknown?q?abc?= and =?utf-8?b?QQ=A?="_s), u"=?x-unknown?q?abc?= and =?utf-8?b?QQ=A?="_s);
    EXPECT_EQ(MIME::decodeWords(u"=?shift_jis?B?k/qWe4zq?="_s), u"\u65E5\u672C\u8A9E"_s);
}

TEST(MIME, TransferEncodingsAndCharsets)
{
    // An equals sign before CRLF or a bare LF is a soft break and disappears. =0A becomes a line
    // feed, and hex digits match in either case. =ZZ is not hex and the last = has nothing after
    // it, so both stay.
    EXPECT_EQ(MIME::quotedPrintable("soft=\r\nbreak=0Aend=\nx=3d=3D=ZZ="), "softbreak\nendx===ZZ=");
    EXPECT_EQ(MIME::decodeTransfer("SGVs\r\nbG8=\r\n", u"BASE64"_s), "Hello");
    // Broken base64 gives an empty body here, unlike the encoded word above, which is kept as
    // text.
    EXPECT_EQ(MIME::decodeTransfer("QQ=A\r\n", u"base64"_s), "");
    // An unknown transfer encoding, like a missing one, returns the bytes unchanged.
    EXPECT_EQ(MIME::decodeTransfer("a=3Db", u"x-uuencode"_s), "a=3Db");
    EXPECT_EQ(MIME::decodeTransfer("a=3Db", std::nullopt), "a=3Db");

    EXPECT_EQ(MIME::decode("Caf\xE9 \x93q\x94", u"windows-1252"_s), u"Caf\u00E9 \u201Cq\u201D"_s);
    // Quotes around the charset name are tolerated.
    EXPECT_EQ(MIME::decode("\xF0\xD2\xC9\xD7\xC5\xD4", u"\"KOI8-R\""_s), u"\u041F\u0440\u0438\u0432\u0435\u0442"_s);
    EXPECT_EQ(MIME::decode("\x93\xfa\x96\x7b", u"Shift_JIS"_s), u"\u65E5\u672C"_s);
    EXPECT_EQ(MIME::decode("abc", u"x-no-such-charset"_s), std::nullopt);
    // The bytes C3 28 are not valid UTF-8, so a declared utf-8 fails. Under us-ascii or no charset
    // at all, the next two lines expect one character per byte instead.
    EXPECT_EQ(MIME::decode("\xC3\x28", u"utf-8"_s), std::nullopt);
    EXPECT_EQ(MIME::decode("\xC3\x28", u"us-ascii"_s), u"\u00C3("_s);
    EXPECT_EQ(MIME::decode("\xC3\x28", std::nullopt), u"\u00C3("_s);
    // A byte the charset lacks stops the converter instead of becoming a guess.
    EXPECT_EQ(MIME::decode("\x82\xA0\xFF", u"shift_jis"_s), std::nullopt);
}

TEST(MIME, MailboxNames)
{
    EXPECT_EQ(MIME::modifiedUTF7(u"INBOX"_s), u"INBOX"_s);
    EXPECT_EQ(MIME::modifiedUTF7(u"&-"_s), u"&"_s);
    // The run between & and - is base64 over UTF-16BE: APw holds the bytes 00 FC, which is U+00FC.
    EXPECT_EQ(MIME::modifiedUTF7(u"Entw&APw-rfe"_s), u"Entw\u00FCrfe"_s);
    // An unclosed run, or one with characters outside the alphabet as on the next line, returns
    // the name as it came, so the mailbox can still be named.
    EXPECT_EQ(MIME::modifiedUTF7(u"&AMk"_s), u"&AMk"_s);
    EXPECT_EQ(MIME::modifiedUTF7(u"a&!!-b"_s), u"a&!!-b"_s);
    EXPECT_EQ(MIME::modifiedUTF7(u"[Gmail]/&BCcENQRABD0EPgQyBDgEOgQ4-"_s), u"[Gmail]/\u0427\u0435\u0440\u043D\u043E\u0432\u0438\u043A\u0438"_s);
}

// Parses the text inside a complete FETCH response. values are 1, FETCH and the list; items[0] is
// BODYSTRUCTURE and items[1] the structure, so text must be exactly one value.
IMAPValue mimeStructure(const QByteArray &text)
{
    return IMAPResponse::parse("* 1 FETCH (BODYSTRUCTURE " + text + ")\r\n").values[2].items[1];
}

TEST(MIME, BodyStructures)
{
    const QList<MIME::Part> single = MIME::parts(mimeStructure(R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 20 1 NIL NIL NIL NIL))"));
    ASSERT_EQ(single.size(), 1);
    // A message that is not multipart has the one section "1".
    EXPECT_EQ(single[0].section, u"1"_s);
    EXPECT_EQ(single[0].parameters.value(u"charset"_s), u"us-ascii"_s);
    EXPECT_EQ(single[0].size, 20);

    // Each raw line ends with the parenthesis that opens the next part; the )" after it closes the
    // C++ literal. The alternative is section 1, so its leaves are 1.1 and 1.2, and the others
    // follow as 2 to 5.
    const QList<MIME::Part> nested = MIME::parts(mimeStructure(
        R"(((("text" "plain" NIL NIL NIL "quoted-printable" 40 1)("text" "html" NIL NIL NIL "base64" 70 1) "alternative")()"
        R"("application" "pdf" ("name*0*" "utf-8''R%C3%A9" "NAME*2" ".pdf" "name*1*" "sum%C3%A9") NIL NIL "base64" 12 NIL)()"
        R"("text" "plain" ("name" "=?utf-8?q?n=C3=A4me.txt?=") NIL NIL "7bit" 5 1 NIL ("inline" NIL))()"
        R"("message" "rfc822" NIL NIL NIL "7bit" 99 ("env") ("body") 3 NIL ("attachment" ("filename" "fwd.eml")))()"
        R"("text" "plain" NIL NIL NIL "7bit" 5 1 NIL ("attachment" ("filename*" "iso-8859-1'de'%E4.txt" "odd")) NIL) "mixed"))"));
    ASSERT_EQ(nested.size(), 6);
    EXPECT_EQ(nested[0].section, u"1.1"_s);
    EXPECT_EQ(nested[1].section, u"1.2"_s);
    EXPECT_EQ(nested[2].section, u"2"_s);
    // The pieces are joined by number, not by arrival, with their names matched in any case.
    // Pieces 0 and 1 are percent-decoded with the charset given in piece 0, and piece 2 is taken
    // as it stands.
    EXPECT_EQ(nested[2].filename, u"R\u00E9sum\u00E9.pdf"_s);
    EXPECT_EQ(nested[3].filename, u"n\u00E4me.txt"_s);
    EXPECT_EQ(nested[3].disposition, u"inline"_s);
    // An enclosed message counts as one leaf; its own body adds no parts.
    EXPECT_EQ(nested[4].type, u"message/rfc822"_s);
    EXPECT_EQ(nested[4].filename, u"fwd.eml"_s);
    EXPECT_EQ(nested[5].disposition, u"attachment"_s);
    // The charset comes from the value itself, so %E4 is read as iso-8859-1. The trailing "odd"
    // has no value and is ignored.
    EXPECT_EQ(nested[5].filename, u"\u00E4.txt"_s);

    // The body prefers HTML and the text part prefers plain, so the same alternative gives 1.2
    // here and 1.1 below.
    EXPECT_EQ(MIME::bodyPart(nested)->section, u"1.2"_s);
    EXPECT_EQ(MIME::textPart(nested)->section, u"1.1"_s);
    QStringList attached;
    // Only 1.2 is passed as the body, yet 1.1 must not appear among the attachments. The inline
    // text with a filename and the enclosed message do count.
    for (const MIME::Part &part : MIME::attachments(nested, MIME::bodyPart(nested)))
        attached.append(part.section);
    EXPECT_EQ(attached, (QStringList{u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
    // Only an attached text: no body.
    EXPECT_EQ(MIME::bodyPart({nested[5]}), std::nullopt);
    // A leaf with fewer than seven fields, or no type, is no part.
    EXPECT_TRUE(MIME::parts(mimeStructure(R"(("text" "plain" NIL NIL NIL "7bit"))")).isEmpty());
    EXPECT_TRUE(MIME::parts(mimeStructure(R"((NIL "plain" NIL NIL NIL "7bit" 1))")).isEmpty());
}

TEST(MIME, DeepStructuresStopAtTheCap)
{
    // The leaf has exactly the seven fields a part needs, so an empty result can come from the
    // depth alone. It is built directly because parse has its own limit of 64 levels, which could
    // refuse the text first.
    IMAPValue deep = IMAPValue::list({IMAPValue::atom(u"text"_s), IMAPValue::atom(u"plain"_s), IMAPValue::null(),
                                      IMAPValue::null(), IMAPValue::null(), IMAPValue::atom(u"7bit"_s),
                                      IMAPValue::atom(u"1"_s)});
    // Each pass wraps the structure in one more multipart, ending five levels past the cap.
    for (int i = 0; i < MIME::maximumPartDepth + 5; ++i)
        deep = IMAPValue::list({std::move(deep), IMAPValue::atom(u"mixed"_s)});
    EXPECT_TRUE(MIME::parts(deep).isEmpty());
}

} // namespace
