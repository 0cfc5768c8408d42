/*
 * Turns query words into phrases, thresholds and addresses, and bodies into text that can be
 * searched. A malformed phrase falls back to its literal text, a bad number gives nothing, and a
 * missing address throws. The functions share no state and need no order of calls.
 */
#include "Services/Web/WebPhrases.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/Text.h"
#include "Support/WebError.h"
#include "Transports/WebAccess.h"

#include <QtCore/QStringDecoder>

#include <charconv>
#include <cmath>

namespace WebPhrase {

namespace {

// Answers 0 to 15, or -1 for other characters so that the caller can refuse the escape; "b" gives
// 1 + 10 = 11.
int webPhraseHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<QString> webPhrasePercentDecoded(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // An escape needs two more bytes: in "a%4" the percent sign is at 1 and the size is 3, so
        // the text is refused.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = webPhraseHexDigit(QChar::fromLatin1(utf8[i + 1]));
        const int low = webPhraseHexDigit(QChar::fromLatin1(utf8[i + 2]));
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Decoding waits until every byte is gathered, because one character may span several escapes,
    // as in "%C3%A9".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

} // namespace

QString decoded(const QString &word)
{
    QString spaced = word;
    // Plus signs are replaced first, so that one made by "%2B" survives: "a+b%2Bc" becomes "a
    // b+c".
    spaced.replace(u'+', u' ');
    return webPhrasePercentDecoded(spaced).value_or(spaced);
}

std::optional<double> number(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    // The platform reading this follows takes a leading "+"; from_chars does not.
    if (bytes.startsWith('+')) {
        bytes.remove(0, 1);
        // With the plus removed, "+-5" would otherwise read as -5.
        if (bytes.startsWith('-') || bytes.startsWith('+'))
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    const char first = bytes.front();
    if (first == ' ' || first == '\t' || first == '\n')
        return std::nullopt;
    double value = 0;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range && ptr == end)
        return std::nullopt;
    // Reading that stops early means trailing text, as in "5px".
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

QString folded(const QString &text)
{
    // Decomposition splits an accented letter into its base letter and a combining mark, which the
    // loop can then drop alone.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    qsizetype i = 0;
    while (i < decomposed.size()) {
        const qsizetype start = i;
        const char32_t c = Text::codePointAt(decomposed, i);
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        kept.append(QStringView(decomposed).mid(start, i - start));
    }
    return kept.toCaseFolded();
}

bool contains(const QString &haystack, const QString &needle)
{
    if (needle.isEmpty())
        return false;
    const QString wanted = folded(needle);
    // A needle of combining marks alone folds to nothing, and an empty text would be found in any
    // haystack.
    if (wanted.isEmpty())
        return false;
    return folded(haystack).contains(wanted);
}

QString oneLine(const QString &body)
{
    QStringList kept;
    for (const QString &line : Text::splitLines(body)) {
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept.join(u' ');
}

QString bodyText(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(body);
}

} // namespace WebPhrase

QString WebPhrase::address(const KeyValueFilters &words, const QString &key, const QString &missing)
{
    const std::optional<QString> written = words.first(key);
    if (!written)
        throw WebError::invalid(missing);
    // The parsed result is discarded: the call serves only as a check.
    if (!written->startsWith(u'/'))
        WebAddress::url(*written);
    return *written;
}
