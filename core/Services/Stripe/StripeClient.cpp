/*
 * Covers what a Stripe connector needs below its monitors: the mode a key belongs to, failed
 * replies as Stripe errors, money in minor units, and the REST client itself. For money, minor
 * reads typed text into an integer and text writes one out through decimalText and ICU, both
 * relying on decimals for the currency's places. Amounts stay integers or decimal text throughout
 * and do not pass through floating point. The client works out its mode from the key when it is
 * constructed.
 */
#include "Services/Stripe/StripeClient.h"

#include "REST/SaidText.h"
#include "Support/Text.h"

#include <unicode/currunit.h>
#include <unicode/numberformatter.h>

using namespace Qt::StringLiterals;

QString StripeNames::readable(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

// ---------------------------------------------------------------- modes

QString StripeModes::raw(StripeMode mode) { return mode == StripeMode::test ? u"test"_s : u"live"_s; }

std::optional<StripeMode> StripeModes::fromRaw(const QString &text)
{
    if (text == u"live"_s)
        return StripeMode::live;
    if (text == u"test"_s)
        return StripeMode::test;
    return std::nullopt;
}

QString StripeModes::label(StripeMode mode) { return mode == StripeMode::test ? u"Test mode"_s : u"Live mode"_s; }

QString StripeModes::dashboard(StripeMode mode, const QString &path)
{
    // The parts are joined without adding a slash: the path "payments" becomes "test/payments"
    // after the base in test mode and plain "payments" in live mode.
    return StripeNames::dashboardBase() + (mode == StripeMode::test ? u"test/"_s : QString()) + path;
}

StripeMode StripeModes::of(const QString &key)
{
    if (key.startsWith(StripeNames::liveKeyPrefix()))
        return StripeMode::live;
    if (key.startsWith(StripeNames::testKeyPrefix()))
        return StripeMode::test;
    // A key with neither prefix is treated as live.
    return StripeMode::live;
}

// ---------------------------------------------------------------- the error

StripeError StripeError::missingPermission(QString resource, std::optional<QString> said)
{
    // The resource becomes the error's text, which the sentence in rows uses twice: for what
    // cannot be read and for what to set to Read.
    StripeError e(Kind::missingPermission, std::move(resource));
    e.m_said = std::move(said);
    return e;
}

const StripeError::Rows &StripeError::rows()
{
    // One row per kind, pairing it with a category and the function that writes its sentence. A
    // new kind needs its row here.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        {Kind::missingPermission, CheckErrorCategory::permission,
         [](const StripeError &e) -> QString {
             return u"The restricted key cannot read "_s + e.m_text
                    + u". Edit the key in Stripe (Developers \u203A API keys) and set "_s + e.m_text + u" to Read."_s
                    + (e.m_said ? u" Stripe says: "_s + *e.m_said : QString());
         }},
        refusedRow(),
        {Kind::gone, CheckErrorCategory::notFound, textSentence},
        unknownKindRow(),
        {Kind::keyRefused, CheckErrorCategory::auth,
         [](const StripeError &) -> QString {
             return u"Stripe refused the key: it may be mistyped, expired or rolled. Create a new restricted key "_s
                    u"under Developers \u203A API keys."_s;
         }},
    };
    return table;
}

std::optional<QString> StripeError::message(QByteArrayView body)
{
    return SaidText::at(body, {u"error", u"message"});
}

RESTError<StripeError> StripeError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &, const std::optional<QString> &,
                                            const RESTRedactor &redacts)
{
    // Stripe's words as written, final full stop kept; the reply seen here
    // already has the key replaced.
    std::optional<QString> said = message(QByteArrayView(reply.body));
    if (said)
        said = redacts(*said);
    switch (classified.kind()) {
    case HTTPFetchError::Kind::forbidden:
        // Stays an HTTPFetchError carrying Stripe's words; missingPermission is not used here, as
        // it needs the name of a resource.
        return HTTPFetchError::forbidden(said);
    case HTTPFetchError::Kind::notFound:
        return gone(said ? *said : u"Not found in this Stripe account and mode."_s);
    case HTTPFetchError::Kind::unauthorized:
        return keyRefused();
    case HTTPFetchError::Kind::status:
        // Only 400 is reported as a refused request; other statuses that reach this case pass
        // through as they were classified.
        if (reply.status == 400)
            return refused(said ? *said : u"the request is not valid."_s);
        return classified;
    default:
        return classified;
    }
}

// ---------------------------------------------------------------- money

int StripeMoney::decimals(const QString &currency)
{
    static const QStringList zero{u"BIF"_s, u"CLP"_s, u"DJF"_s, u"GNF"_s, u"JPY"_s, u"KMF"_s, u"KRW"_s, u"MGA"_s,
                                  u"PYG"_s, u"RWF"_s, u"VND"_s, u"VUV"_s, u"XAF"_s, u"XOF"_s, u"XPF"_s};
    static const QStringList three{u"BHD"_s, u"JOD"_s, u"KWD"_s, u"OMR"_s, u"TND"_s};
    // The lists hold capitals, so the code is raised first. One major unit is 1 minor unit for
    // JPY, 1000 for KWD and 100 for USD; a code in neither list also gets two places.
    const QString code = currency.toUpper();
    if (zero.contains(code))
        return 0;
    if (three.contains(code))
        return 3;
    return 2;
}

std::optional<qint64> StripeMoney::minor(const QString &text, const QString &currency)
{
    // Digits with one optional point, read digit by digit so nothing passes
    // through a binary fraction: 1.005 USD is 101 cents, not 100.
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    QString whole, fraction;
    bool point = false;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        // Only the first point is taken. A second one falls through to the digit test and makes
        // the whole text invalid.
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        (point ? fraction : whole).append(c);
    }
    // Refuses an empty text, a lone sign and a lone point, while ".5" and "5." are accepted.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    const int places = decimals(currency);
    const QString kept = fraction.left(places).leftJustified(places, u'0');
    // Only the first dropped digit decides. For 1.005 USD the kept part is "00" and the next digit
    // is 5, so 100 becomes 101; for 12.6 JPY nothing is kept and 12 becomes 13.
    const bool roundUp = fraction.size() > places && fraction[places] >= u'5';
    QString digits = whole + kept;
    // Leading zeros go before the length test, so that they do not count towards its limit:
    // "007.50" USD turns from "00750" into "750".
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    // Reached by ".4" JPY, where there is no whole part and no decimals are kept.
    if (digits.isEmpty())
        digits = u"0"_s;
    // A minus sign is accepted if the result is zero: "-0.001" USD gives 0, but "-0.005" would
    // round away from zero and is refused.
    if (negative && (digits != u"0"_s || roundUp))
        return std::nullopt; // below zero
    // The largest qint64 has 19 digits. Numbers of 19 digits that are still too large are caught
    // by the conversion below.
    if (digits.size() > 19)
        return std::nullopt;
    bool ok = false;
    qint64 value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    if (roundUp) {
        // Adding one to the largest value would overflow.
        if (value == std::numeric_limits<qint64>::max())
            return std::nullopt;
        ++value;
    }
    return value;
}

QString StripeMoney::decimalText(qint64 minor, int places)
{
    const bool negative = minor < 0;
    // The magnitude as text: the lowest value has no positive twin in 64 bits.
    QString digits = QString::number(static_cast<quint64>(negative ? -(minor + 1) : minor) + (negative ? 1u : 0u));
    if (places > 0) {
        // Padded to one digit more than the places, so there is always a digit before the point:
        // -5 with two places goes from "5" to "005" to "0.05", and the sign is put back last.
        digits = digits.rightJustified(places + 1, u'0');
        digits.insert(digits.size() - places, u'.');
    }
    return negative ? u"-"_s + digits : digits;
}

QString StripeMoney::text(qint64 minor, const QString &currency)
{
    const QString code = currency.toUpper();
    const int places = decimals(code);
    const QString value = decimalText(minor, places);
    const QString fallback = value + u' ' + code;
    // ICU is given a bare pointer to a three-letter code, so the length and letters are checked
    // first. Anything else is shown as the plain number and code, such as "12.50 ABCD".
    if (code.size() != 3)
        return fallback;
    for (QChar c : code) {
        if (c < u'A' || c > u'Z')
            return fallback;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string iso = code.toStdU16String();
    icu::CurrencyUnit unit(iso.c_str(), status);
    if (U_FAILURE(status))
        return fallback;
    // The StringPiece below only points at these bytes, so they need a variable that outlives the
    // call. Passing decimal text keeps every digit of a large amount, which a double could not.
    const QByteArray number = value.toLatin1();
    const icu::UnicodeString shown = icu::number::NumberFormatter::withLocale(icu::Locale("en_US"))
                                         .unit(unit)
                                         .precision(icu::number::Precision::fixedFraction(places))
                                         .formatDecimal(icu::StringPiece(number.constData(), number.size()), status)
                                         .toString(status);
    // The same status went through both the formatting and the conversion to a string, so this one
    // test covers both.
    if (U_FAILURE(status) || shown.isEmpty())
        return fallback;
    return QString(reinterpret_cast<const QChar *>(shown.getBuffer()), shown.length());
}

// ---------------------------------------------------------------- the client

StripeReference StripeReference::decode(const JsonReader &reader)
{
    // Stripe sends a reference either as a bare id or, when expanded, as the whole object; both
    // end up as the id.
    if (reader.value().isString())
        return {reader.string()};
    return {reader.member(u"id").string()};
}

StripeClient::StripeClient(const QString &key, std::shared_ptr<HTTPFetching> http)
    : m_mode(StripeModes::of(key)),
      m_rest(QUrl(StripeNames::apiBase()),
             {{u"Authorization"_s, u"Bearer "_s + key}, {u"Stripe-Version"_s, StripeNames::version()}}, {key},
             std::move(http))
{
}

// Names the mode only, so the key does not appear in the text.
QString StripeClient::description() const { return u"StripeClient("_s + StripeModes::raw(m_mode) + u")"_s; }
