/*
 * Condenses check records into one packed number per check, grouped by monitor. Log lines in the
 * plain form are parsed in place without building a JSON document, and the others go to the record
 * reader, so the fast path may refuse a line but must not read one differently. Both routes update
 * the same monitor entry, the total count and the earliest start. Checks are appended in the order
 * they arrive, so sort has to run after the last one is added before anything relies on time
 * order; of does this by itself.
 */
#include "Watch/CheckDigest.h"

#include <QtCore/QDate>

#include <algorithm>
#include <array>

namespace {

// A line as the log writes it: one flat object of the members it writes, no
// spaces, each value a string of printable ASCII without escapes or a whole
// number of at most 15 digits, no member twice. Any other line (still valid,
// or not) goes to the full reader.
struct PlainLine {
    enum Key { connector, error, kind, ms, outcome, provider, start, v, watch, matching, entered, keyCount };
    // These are views into the line passed to read, so they are usable only while that buffer
    // lives and stays unchanged.
    std::array<QByteArrayView, keyCount> strings{};
    std::array<std::optional<qint64>, keyCount> numbers{};
    std::array<bool, keyCount> present{};

    bool read(QByteArrayView line);
};

std::optional<PlainLine::Key> keyNamed(QByteArrayView name)
{
    // A key added to the enum needs its name here too; without it, lines that carry the member
    // take the slower full reader.
    static constexpr std::pair<const char *, PlainLine::Key> names[] = {
        {"connector", PlainLine::connector}, {"error", PlainLine::error},       {"kind", PlainLine::kind},
        {"ms", PlainLine::ms},               {"outcome", PlainLine::outcome},   {"provider", PlainLine::provider},
        {"start", PlainLine::start},         {"v", PlainLine::v},               {"watch", PlainLine::watch},
        {"matching", PlainLine::matching},   {"entered", PlainLine::entered},
    };
    for (const auto &[text, key] : names)
        if (name == QByteArrayView(text))
            return key;
    return std::nullopt;
}

bool PlainLine::read(QByteArrayView line)
{
    const char *p = line.data();
    const char *end = p + line.size();
    if (p == end || *p++ != '{')
        return false;
    for (;;) {
        if (p == end || *p++ != '"')
            return false;
        const char *name = p;
        while (p != end && *p >= 'a' && *p <= 'z')
            ++p;
        // The length test comes before p[1] so that a line cut off right after the name is not
        // read past its end.
        if (p == end || *p != '"' || end - p < 2 || p[1] != ':')
            return false;
        // A member this version does not write goes to the full reader too.
        const auto key = keyNamed(QByteArrayView(name, p - name));
        if (!key)
            return false;
        p += 2;
        if (p == end)
            return false;
        if (*p == '"') {
            const char *from = ++p;
            while (p != end && *p != '"') {
                // Bytes above 0x7F are refused whether char is signed or not: as negative values
                // they fall below 0x20, as positive ones they exceed 0x7E. A backslash would start
                // an escape, which a plain view cannot decode.
                if (*p < 0x20 || *p > 0x7E || *p == '\\')
                    return false;
                ++p;
            }
            if (p == end)
                return false;
            // Which of two equal members counts is left to the full reader.
            if (present[*key])
                return false;
            present[*key] = true;
            strings[*key] = QByteArrayView(from, p - from);
            ++p;
        } else {
            const bool negative = *p == '-';
            if (negative)
                ++p;
            const char *from = p;
            qint64 value = 0;
            while (p != end && *p >= '0' && *p <= '9')
                value = value * 10 + (*p++ - '0');
            const qsizetype digits = p - from;
            // JSON allows "0" but no leading zero, so "007" is refused, as is a lone minus sign.
            if (digits == 0 || digits > 15 || (digits > 1 && *from == '0'))
                return false;
            if (present[*key])
                return false;
            present[*key] = true;
            numbers[*key] = negative ? -value : value;
        }
        if (p == end)
            return false;
        // The brace must be the last byte, so a line passed with its newline still attached is
        // refused here. After a comma the loop expects a quote again, which rules out a trailing
        // comma.
        if (*p == '}')
            return p + 1 == end;
        if (*p++ != ',')
            return false;
    }
}

// Reads two bytes without a bounds check; plainStart calls it only after it has confirmed the
// length of 20.
std::optional<int> twoDigits(QByteArrayView text, qsizetype at)
{
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

// "2026-12-15T09:30:05Z" as seconds since the epoch; none for any other form.
std::optional<qint64> plainStart(QByteArrayView text)
{
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto century = twoDigits(text, 0), year = twoDigits(text, 2), month = twoDigits(text, 5),
               day = twoDigits(text, 8), hour = twoDigits(text, 11), minute = twoDigits(text, 14),
               second = twoDigits(text, 17);
    if (!century || !year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const QDate date(*century * 100 + *year, *month, *day);
    // QDate catches days that do not exist, such as 30 February. A leap second written as 60 is
    // refused too.
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // 2440588 is the Julian day of 1970-01-01, so subtracting it gives days since the epoch.
    // "1970-01-02T00:00:01Z" is 1 * 86400 + 1 = 86401.
    return (date.toJulianDay() - 2440588) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

} // namespace

// The start sits above the low byte, bit 7 is the error flag and the low 7 bits hold the category.
// A failed check at second 1 with category value 3 packs to 256 + 128 + 3 = 387. Category values
// must stay below 128 or they would be cut.
quint64 CheckDigest::pack(qint64 startSeconds, bool error, CheckErrorCategory category)
{
    return (quint64(startSeconds) << 8) | (error ? 0x80u : 0u) | quint64(int(category) & 0x7F);
}

CheckErrorCategory CheckDigest::categoryOf(quint64 check)
{
    return CheckErrorCategory(int(check & 0x7F));
}

void CheckDigest::add(const QString &watchID, const QString &provider, const std::optional<QString> &connector,
                      qint64 start, bool error, CheckErrorCategory category)
{
    Monitor &monitor = monitors[watchID];
    // Provider and connector follow the check with the latest start, not the one added last, so
    // records may arrive in any order. On equal starts the later addition wins. addLine repeats
    // this rule and has to be kept in step with it.
    if (start >= monitor.newest) {
        monitor.newest = start;
        if (monitor.provider != provider)
            monitor.provider = provider;
        if (monitor.connector != connector)
            monitor.connector = connector;
    }
    monitor.checks.push_back(pack(start, error, category));
    ++count;
    if (!earliest || start < *earliest)
        earliest = start;
    m_last.monitor = nullptr; // an insertion may have moved it
}

void CheckDigest::add(const CheckRecord &record)
{
    const bool error = CheckRecord::isError(record.outcome);
    // A record without an error category is stored as other, the same value addLine uses when the
    // member is absent.
    add(record.watchID, record.provider, record.connector, record.startedAt.toSecsSinceEpoch(), error,
        record.error.value_or(CheckErrorCategory::other));
}

bool CheckDigest::addLine(QByteArrayView line)
{
    PlainLine plain;
    const bool fast = plain.read(line);
    // True only when the member is present with the wanted type: a version written as "1" in
    // quotes leaves numbers empty and so does not count as a number.
    const auto has = [&](PlainLine::Key key, bool string) {
        return plain.present[key] && (string ? !plain.numbers[key] : plain.numbers[key].has_value());
    };
    std::optional<CheckRecord::Outcome> outcome;
    std::optional<qint64> start;
    // The kind and ms values are not used below, but a line without them is not in the usual form
    // and is left to the full reader. The last four members may be missing, yet must have the
    // right type when they are there.
    if (fast && has(PlainLine::v, false) && has(PlainLine::outcome, true) && has(PlainLine::watch, true)
        && has(PlainLine::provider, true) && has(PlainLine::kind, true) && has(PlainLine::start, true)
        && has(PlainLine::ms, false) && (!plain.present[PlainLine::error] || has(PlainLine::error, true))
        && (!plain.present[PlainLine::connector] || has(PlainLine::connector, true))
        && (!plain.present[PlainLine::matching] || has(PlainLine::matching, false))
        && (!plain.present[PlainLine::entered] || has(PlainLine::entered, false))) {
        // Built once, on the first call that gets here. Holding the names as bytes lets each line
        // be compared without converting its text.
        static const QList<std::pair<QByteArray, CheckRecord::Outcome>> outcomes = [] {
            QList<std::pair<QByteArray, CheckRecord::Outcome>> names;
            for (CheckRecord::Outcome o : CheckRecord::allOutcomes())
                names.append({CheckRecord::outcomeName(o).toLatin1(), o});
            return names;
        }();
        for (const auto &[name, named] : outcomes)
            if (plain.strings[PlainLine::outcome] == QByteArrayView(name))
                outcome = named;
        start = plainStart(plain.strings[PlainLine::start]);
    }
    // The version is dereferenced only when outcome is set, and that happens only after the checks
    // above have found a numeric version.
    if (!outcome || !start || *plain.numbers[PlainLine::v] != CheckLog::version) {
        // Anything unusual is read by the one reader of records.
        const auto record = CheckRecord::fromJSONLine(line);
        // The only way to return false; the digest has not been changed at this point.
        if (!record)
            return false;
        add(*record);
        return true;
    }
    const bool error = CheckRecord::isError(*outcome);
    const CheckErrorCategory category = plain.present[PlainLine::error]
        ? CheckRecord::categoryNamed(QString::fromLatin1(plain.strings[PlainLine::error]))
        : CheckErrorCategory::other;
    const QByteArrayView watch = plain.strings[PlainLine::watch];
    // Neighbouring lines of the same monitor reuse the entry and skip both the string conversion
    // and the lookup. The name is kept as an owned copy because the view ends with the line. The
    // pointer leads into monitors, so code that inserts there must clear or replace it.
    if (!m_last.monitor || QByteArrayView(m_last.watch) != watch) {
        m_last.watch = watch.toByteArray();
        m_last.monitor = &monitors[QString::fromLatin1(watch)];
    }
    Monitor &monitor = *m_last.monitor;
    if (*start >= monitor.newest) {
        monitor.newest = *start;
        const QByteArrayView provider = plain.strings[PlainLine::provider];
        // Compared as Latin-1 in place, so a new QString is built only when the provider really
        // changes.
        if (monitor.provider != QLatin1String(provider.data(), provider.size()))
            monitor.provider = QString::fromLatin1(provider);
        // A newest check without a connector clears an older one, matching what add does with an
        // empty optional.
        if (!plain.present[PlainLine::connector]) {
            monitor.connector.reset();
        } else if (const QByteArrayView connector = plain.strings[PlainLine::connector];
                   !monitor.connector || *monitor.connector != QLatin1String(connector.data(), connector.size())) {
            monitor.connector = QString::fromLatin1(connector);
        }
    }
    monitor.checks.push_back(pack(*start, error, category));
    ++count;
    if (!earliest || *start < *earliest)
        earliest = *start;
    return true;
}

void CheckDigest::sort()
{
    for (Monitor &monitor : monitors) {
        // Compares starts only. With the whole number, the error flag and category would reorder
        // checks of the same second, whereas the stable sort leaves those in arrival order. The
        // is_sorted test spares the sort when checks already came in time order.
        const auto byStart = [](quint64 a, quint64 b) { return startOf(a) < startOf(b); };
        if (!std::is_sorted(monitor.checks.begin(), monitor.checks.end(), byStart))
            std::stable_sort(monitor.checks.begin(), monitor.checks.end(), byStart);
        // A day's list grew by doubling: up to half of it is room that a
        // month of kept digests would carry for nothing.
        monitor.checks.shrink_to_fit();
    }
}

CheckDigest CheckDigest::of(const QList<CheckRecord> &records)
{
    CheckDigest digest;
    for (const CheckRecord &record : records)
        digest.add(record);
    digest.sort();
    return digest;
}
