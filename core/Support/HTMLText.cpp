/*
 * Reduces HTML to plain text by a fixed series of replacements, each working on the result of the
 * one before. Their order matters: links and images are rewritten while their tags still exist,
 * the remaining tags are dropped next, and character references are decoded after that.
 */
#include "Support/HTMLText.h"

#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <functional>

namespace {

// One pass of a pattern over the whole text: each match is replaced once and
// the scan goes on after it, so the cost follows the text's length.
QString htmlTextReplaceEach(const QString &text, const QRegularExpression &pattern,
                    const std::function<QString(const QRegularExpressionMatch &)> &with)
{
    QString out;
    out.reserve(text.size());
    // End of the previous match. In "a&#66;c" the match covers 1 to 6, so "a" is copied, "B"
    // added, and "c" follows from 6.
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).sliced(last, match.capturedStart() - last);
        out += with(match);
        last = match.capturedEnd();
    }
    out += QStringView(text).sliced(last);
    return out;
}

QString htmlTextNumericEntity(const QRegularExpressionMatch &match)
{
    const QString digits = match.captured(1);
    bool ok = false;
    uint value = 0;
    if (digits.startsWith(u'x') || digits.startsWith(u'X'))
        value = digits.mid(1).toUInt(&ok, 16);
    else
        value = digits.toUInt(&ok, 10);
    // Numbers beyond Unicode's last code point and lone surrogates are not characters, so they
    // become the replacement character U+FFFD.
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    const char32_t c = value;
    return QString::fromUcs4(&c, 1);
}

} // namespace

QString HTMLText::plain(const QString &html)
{
    using RE = QRegularExpression;
    // The link's text is matched lazily, so it ends at the first closing tag instead of running on
    // to the last link.
    static const RE link(QStringLiteral("<a\\s[^>]*href=\"([^\"]*)\"[^>]*>(.*?)</a>"),
                         RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
    static const RE image(QStringLiteral("<img\\s[^>]*src=\"([^\"]*)\"[^>]*>"),
                          RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
    static const RE lineBreak(QStringLiteral("<br\\s*/?>"), RE::CaseInsensitiveOption);
    static const RE blockEnd(QStringLiteral("</(p|div|h[1-6]|pre|blockquote|tr|ul|ol)>"), RE::CaseInsensitiveOption);
    static const RE listItem(QStringLiteral("<li[^>]*>"), RE::CaseInsensitiveOption);
    static const RE tag(QStringLiteral("<[^>]+>"));
    static const RE numeric(QStringLiteral("&#([xX][0-9A-Fa-f]{1,6}|[0-9]{1,7});"));
    static const RE blankRun(QStringLiteral("\n{3,}"));

    QString text = html;
    text.replace(link, QStringLiteral("\\2 (\\1)"));
    // Runs after the links, so a picture inside one is still rewritten: its tag was kept as the
    // link's text.
    text.replace(image, QStringLiteral("[image: \\1]"));
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(blockEnd, QStringLiteral("\n\n"));
    text.replace(listItem, QStringLiteral("\n- "));
    // Must come before the references are decoded; otherwise "&lt;b&gt;", meant as visible text,
    // would turn into a tag and vanish.
    text.replace(tag, QString());
    static const std::pair<const char16_t *, char16_t> named[] = {
        {u"&lt;", u'<'},      {u"&gt;", u'>'},      {u"&quot;", u'"'},    {u"&nbsp;", u' '},
        {u"&lsquo;", 0x2018}, {u"&rsquo;", 0x2019}, {u"&ldquo;", 0x201C}, {u"&rdquo;", 0x201D},
        {u"&ndash;", 0x2013}, {u"&mdash;", 0x2014}, {u"&hellip;", 0x2026},
    };
    for (const auto &[entity, c] : named)
        text.replace(QString::fromUtf16(entity), QString(QChar(c)));
    // Each numeric entity is decoded once, in one scan, however many there
    // are: rescanning after every replacement made hostile bodies quadratic.
    text = htmlTextReplaceEach(text, numeric, htmlTextNumericEntity);
    // Left until last so that nothing is decoded twice: "&amp;lt;" becomes "&lt;" and not "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Nested blocks each add two line feeds; this leaves at most one blank line in a row.
    text.replace(blankRun, QStringLiteral("\n\n"));
    return Text::trimmedWhitespaceAndNewlines(text);
}

