// The first pass over mail HTML: what goes, what stays, and bodies built to
// make a backtracking matcher slow.

#include "Services/Mail/MailHTML.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MailHTML, Rules)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {u"a<script src=x>alert(1)</script >b"_s, u"ab"_s},
        {u"a<SCRIPT>x</Script>b<iframe src=y>in</iframe>c<object>o</object>d<applet>p</applet>e"_s, u"abcde"_s},
        {u"<frameset><frame src=a></frameset>t"_s, u"t"_s},
        {u"<scripts>kept</scripts>"_s, u"<scripts>kept</scripts>"_s},
        {u"<form action=/x><input value=1>Name</form>"_s, u"<input value=1>Name"_s},
        {u"<base href=x><meta charset=utf-8><embed src=e>t"_s, u"t"_s},
        {u"<a href=x ONCLICK=\"steal()\" onmouseover='x' onload=y>l</a>"_s, u"<a href=x>l</a>"_s},
        {u"<a href=\" JavaScript:alert(1)\">x</a><img SRC=vbscript:foo><a href='javascript:x'>y</a>"_s,
         u"<a href=\"#\">x</a><img SRC=\"#\"><a href=\"#\">y</a>"_s},
        {u"<a href=\"https://example.com/?q=javascript:\">ok</a>"_s, u"<a href=\"https://example.com/?q=javascript:\">ok</a>"_s},
        // Not a sanitiser: the pieces close up into a new tag.
        {u"<scr<script>ipt>alert(1)</script>"_s, u"<scr"_s},
        {u"<scr<script>ipt>x"_s, u"<script>x"_s},
        // Unclosed: the opening tag goes, the rest stays.
        {u"a<script>never closed"_s, u"anever closed"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailHTML::rewritten(c.in), c.out) << c.in.toStdString();
}

TEST(MailHTML, UnclosedElementsAndQuotesAreOnePass)
{
    // Each of these took a backtracking matcher one pass per opening.
    const QString scripts = u"<script>"_s.repeated(2 * 1024 * 1024 / 8);
    EXPECT_EQ(MailHTML::rewritten(scripts), QString());
    const QString noEnd = u"<script "_s.repeated(2 * 1024 * 1024 / 8);
    EXPECT_EQ(MailHTML::rewritten(noEnd), noEnd);
    const QString handlers = u" onx=\""_s.repeated(2 * 1024 * 1024 / 6);
    EXPECT_EQ(MailHTML::rewritten(handlers).size(), 0);
    const QString links = u"href='javascript:"_s.repeated(2 * 1024 * 1024 / 17);
    EXPECT_TRUE(MailHTML::rewritten(links).startsWith(u"href=\"#\"javascript:"_s));
}

} // namespace
