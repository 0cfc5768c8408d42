/*
 * Drives one mail connection from greeting to logout. Each public operation turns its arguments
 * into a command for run, which sends it piece by piece and gathers the untagged responses until
 * the answer with its own tag arrives; the operation then picks its results out of the parsed
 * values. Beneath run, responses are framed from a single receive buffer, so bytes left over from
 * one read serve the next and commands must go one after another. A separate queue at the end lets
 * callers sharing a key take turns.
 */
#include "Services/Mail/IMAPSession.h"

#include "Support/URLError.h"

#include <QtCore/QLocale>

using namespace Qt::StringLiterals;

namespace {

// One stretch of a command that can be sent without waiting. When a literal follows, its bytes may
// go out only after the server's continuation; the last segment of a command has none.
struct IMAPSegment {
    QByteArray text;
    std::optional<QByteArray> literal;
};

} // namespace

const QSet<QString> &IMAPSession::readOnlyCommands()
{
    static const QSet<QString> commands{u"CAPABILITY"_s, u"LOGIN"_s,     u"LIST"_s,  u"EXAMINE"_s,
                                        u"UID SEARCH"_s, u"UID FETCH"_s, u"LOGOUT"_s};
    return commands;
}

IMAPSession::IMAPSession(std::unique_ptr<IMAPChannel> channel, double timeout)
    : m_channel(std::move(channel)), m_timeout(timeout)
{
}

IMAPSession::~IMAPSession() = default;

std::unique_ptr<IMAPSession> IMAPSession::open(IMAPConnecting &connecting, const QString &host, int port,
                                               double timeout)
{
    auto session = std::make_unique<IMAPSession>(connecting.open(host, port, timeout), timeout);
    IMAPResponse greeting;
    try {
        greeting = session->response();
    } catch (...) {
        // The caller has no session to close yet when the greeting fails, so the channel is closed
        // here before the error goes on.
        session->close();
        throw;
    }
    if (greeting.status && greeting.status->word == u"BYE") {
        session->close();
        throw IMAPError::bye(greeting.status->text);
    }
    if (!greeting.status || (greeting.status->word != u"OK" && greeting.status->word != u"PREAUTH")) {
        session->close();
        throw IMAPError::unreadable(u"a greeting that is not OK"_s);
    }
    return session;
}

void IMAPSession::close()
{
    if (m_channel)
        m_channel->close();
}

QString IMAPSession::blanked(const QString &text) const
{
    QString out = text;
    for (const QString &secret : m_secrets) {
        // Replacing an empty string would match at every position and scatter bullets through the
        // whole text.
        if (!secret.isEmpty())
            out.replace(secret, u"\u2022\u2022\u2022\u2022"_s);
    }
    return out;
}

// For "a {12}\r\n" the line ending is skipped, the brace closes at index 5 and opens at 2, and the
// two bytes between them give 12. For "{}" nothing lies between, so there is no size.
std::optional<qint64> IMAPSession::literalSize(const QByteArray &line)
{
    qsizetype end = line.size();
    while (end > 0 && (line.at(end - 1) == '\r' || line.at(end - 1) == '\n'))
        --end;
    if (end < 2 || line.at(end - 1) != '}')
        return std::nullopt;
    const qsizetype open = line.lastIndexOf('{', end - 2);
    if (open < 0)
        return std::nullopt;
    const std::optional<qint64> size = IMAPNumbers::signedDecimal(QByteArrayView(line).sliced(open + 1, end - 2 - open));
    if (!size || *size < 0)
        return std::nullopt;
    return size;
}

void IMAPSession::fill()
{
    QByteArray received;
    try {
        received = m_channel->receive(m_timeout);
    } catch (const URLError &error) {
        // After a time-out the answer could still arrive late and be taken for the next command's,
        // so the connection is given up.
        if (error.code() == URLError::Code::timedOut)
            close();
        throw;
    }
    if (received.isEmpty())
        throw URLError(URLError::Code::networkConnectionLost);
    // Dropping the consumed front moves every remaining byte, so an absolute position in the
    // buffer does not survive a call to fill; callers must keep offsets relative to m_start.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer.append(received);
}

// Returns the next line with its line feed, which the parser and literalSize both receive. The cap
// is tested before each further read, so the buffer can pass it by at most one received chunk.
QByteArray IMAPSession::line()
{
    qsizetype searched = m_start;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n', searched);
        if (lf >= 0) {
            QByteArray out = m_buffer.mid(m_start, lf + 1 - m_start);
            m_start = lf + 1;
            return out;
        }
        if (m_buffer.size() - m_start > responseCap)
            throw IMAPError::unreadable(u"a line over 32 MB"_s);
        // Only the new bytes need searching.
        const qsizetype before = m_buffer.size() - m_start;
        // With m_start at 10 and 25 bytes buffered, 15 have been searched; fill moves them to the
        // front, and the search resumes at 15.
        fill();
        searched = m_start + before;
    }
}

// Waits until count bytes are buffered, line feeds included, since a literal may hold anything. A
// closed stream makes fill throw, which ends the wait; the caller bounds count beforehand.
QByteArray IMAPSession::bytes(qint64 count)
{
    while (m_buffer.size() - m_start < count)
        fill();
    QByteArray out = m_buffer.mid(m_start, qsizetype(count));
    m_start += qsizetype(count);
    return out;
}

// Alternates lines and literals until a line announces no literal. "* 3 FETCH (X {5}\r\n", five
// bytes and ")\r\n" thus make one response. An announced size is tested against the cap before its
// bytes are read, so a huge number alone costs no memory.
IMAPResponse IMAPSession::response()
{
    QByteArray whole;
    for (;;) {
        const QByteArray read = line();
        whole.append(read);
        if (whole.size() > responseCap)
            throw IMAPError::unreadable(u"a response over 32 MB"_s);
        const std::optional<qint64> size = literalSize(read);
        if (!size)
            break;
        // Both are at most the cap here, so the sum cannot wrap.
        if (*size > responseCap || whole.size() + *size > responseCap)
            throw IMAPError::unreadable(u"a response over 32 MB"_s);
        whole.append(bytes(*size));
    }
    m_lastResponseBytes = whole.size();
    return IMAPResponse::parse(whole);
}

// Returns only for OK. The code of a NO is put in upper case so that later comparisons need not
// mind the server's spelling; any other status word counts as BAD.
void IMAPSession::check(const IMAPResponse &tagged, const QString &command) const
{
    if (!tagged.status)
        throw IMAPError::unreadable(u"a tagged response without a status"_s);
    if (tagged.status->word == u"OK")
        return;
    if (tagged.status->word == u"NO")
        throw IMAPError::no(command, tagged.status->code ? std::optional(tagged.status->code->toUpper()) : std::nullopt,
                            blanked(tagged.status->text));
    throw IMAPError::bad(command, blanked(tagged.status->text));
}

void IMAPSession::collect(std::vector<IMAPResponse> &collected, IMAPResponse response, const QString &command)
{
    // Relies on being called after each response and before the next is read, as
    // m_lastResponseBytes holds only the latest size. The 100,000th response is still kept and the
    // next one fails.
    m_collectedBytes += m_lastResponseBytes;
    if (qsizetype(collected.size()) >= collectedCap) {
        // "100,000", whatever the user's locale (the C locale groups no digits).
        const QLocale grouped(QLocale::English, QLocale::UnitedStates);
        throw IMAPError::unreadable(u"more than "_s + grouped.toString(qlonglong(collectedCap))
                                    + u" untagged responses to "_s + command);
    }
    if (m_collectedBytes > collectedBytesCap)
        throw IMAPError::unreadable(u"more than "_s + QString::number(collectedBytesCap >> 20)
                                    + u" MB of untagged responses to "_s + command);
    collected.push_back(std::move(response));
}

std::vector<IMAPResponse> IMAPSession::run(const QString &command, const QList<IMAPArgument> &arguments)
{
    if (!readOnlyCommands().contains(command))
        throw IMAPError::notReadOnly(command);
    // Fetching BODY[ marks a message as seen, whereas BODY.PEEK[ does not and does not contain the
    // searched text. Only atoms are tested: they go out as written, while strings are sent as
    // quoted or literal data.
    for (const IMAPArgument &argument : arguments) {
        if (argument.kind == IMAPArgument::Kind::atom && argument.text.contains(u"BODY["_s, Qt::CaseInsensitive))
            throw IMAPError::notReadOnly(u"BODY[ without .PEEK"_s);
    }
    const QString tag = u"C"_s + QString::number(++m_counter);
    // A literal ends its segment, and the next argument starts a new one with its leading space. A
    // LOGIN with a plain user and a three-byte literal password becomes "C1 LOGIN \"user\"
    // {3}\r\n" with the literal, then a bare "\r\n".
    std::vector<IMAPSegment> segments;
    QByteArray current = (tag + u' ' + command).toUtf8();
    for (const IMAPArgument &argument : arguments) {
        current += argument.wire();
        if (argument.isLiteral()) {
            segments.push_back({current, argument.text.toUtf8()});
            current.clear();
        }
    }
    current += "\r\n";
    segments.push_back({current, std::nullopt});

    std::vector<IMAPResponse> collected;
    m_collectedBytes = 0;
    const auto isTagged = [&](const IMAPResponse &r) {
        return r.kind.type == IMAPResponse::Kind::Type::tagged;
    };
    for (const IMAPSegment &segment : segments) {
        m_channel->send(segment.text);
        if (!segment.literal)
            continue;
        for (;;) {
            IMAPResponse answer = response();
            if (answer.kind.type == IMAPResponse::Kind::Type::continuation)
                break;
            // A NO or BAD in place of the continuation throws here, so the literal is never sent.
            if (isTagged(answer))
                check(answer, command);
            collect(collected, std::move(answer), command);
        }
        m_channel->send(*segment.literal);
    }
    for (;;) {
        IMAPResponse answer = response();
        if (answer.kind.type == IMAPResponse::Kind::Type::continuation
            || (isTagged(answer) && answer.kind.tag != tag))
            throw IMAPError::unreadable(u"a response to another command"_s);
        if (isTagged(answer)) {
            check(answer, command);
            return collected;
        }
        // BYE is the normal reply to LOGOUT and is collected like other untagged responses; during
        // any other command it means the server is ending the connection.
        if (answer.status && answer.status->word == u"BYE" && command != u"LOGOUT")
            throw IMAPError::bye(blanked(answer.status->text));
        collect(collected, std::move(answer), command);
    }
}

QSet<QString> IMAPSession::capability()
{
    QSet<QString> words;
    for (const IMAPResponse &r : run(u"CAPABILITY"_s, {})) {
        if (r.keyword() != u"CAPABILITY")
            continue;
        // Value 0 is the keyword itself, so the capabilities start at 1.
        for (size_t i = 1; i < r.values.size(); ++i) {
            if (const std::optional<QString> text = r.values[i].text())
                words.insert(text->toUpper());
        }
    }
    return words;
}

void IMAPSession::login(const QString &user, const QString &password)
{
    // Registered before the command runs, so that a refusal echoing the password is already
    // blanked.
    m_secrets.append(password);
    run(u"LOGIN"_s, {IMAPArgument::string(user), IMAPArgument::string(password)});
}

QList<IMAPSession::Mailbox> IMAPSession::list()
{
    QList<Mailbox> boxes;
    for (const IMAPResponse &r : run(u"LIST"_s, {IMAPArgument::string(QString()), IMAPArgument::string(u"*"_s)})) {
        // The values are the keyword, the attribute list, the delimiter and the name, as in LIST
        // (\Noselect) "/" Archive, so a response with fewer than four has no name to read.
        if (r.keyword() != u"LIST" || r.values.size() <= 3)
            continue;
        const std::optional<QString> name = r.values[3].text();
        if (!name)
            continue;
        Mailbox box{*name, {}};
        if (r.values[1].kind == IMAPValue::Kind::list) {
            for (const IMAPValue &attribute : r.values[1].items) {
                if (const std::optional<QString> text = attribute.text())
                    box.attributes.insert(text->toLower());
            }
        }
        boxes.append(box);
    }
    return boxes;
}

// The count comes before its keyword, as in "* 23 EXISTS", hence the first value. The first such
// response decides; without one, or without a readable number, the result is 0.
qint64 IMAPSession::examine(const QString &mailbox)
{
    for (const IMAPResponse &r : run(u"EXAMINE"_s, {IMAPArgument::string(mailbox)})) {
        if (r.keyword() != u"EXISTS")
            continue;
        const std::optional<quint64> count = r.values.front().number();
        if (!count)
            return 0;
        if (*count > quint64(std::numeric_limits<qint64>::max()))
            throw IMAPError::unreadable(u"a message count beyond any mailbox"_s);
        return qint64(*count);
    }
    return 0;
}

QList<quint64> IMAPSession::uidSearch(const QList<IMAPArgument> &criteria)
{
    QList<IMAPArgument> arguments = criteria;
    // Criteria that need a literal may hold text beyond ASCII, which run encodes as UTF-8, so the
    // server must be told the charset ahead of them.
    if (std::any_of(criteria.begin(), criteria.end(), [](const IMAPArgument &a) { return a.isLiteral(); }))
        arguments = QList<IMAPArgument>{IMAPArgument::atom(u"CHARSET"_s), IMAPArgument::atom(u"UTF-8"_s)} + criteria;
    QList<quint64> uids;
    for (const IMAPResponse &r : run(u"UID SEARCH"_s, arguments)) {
        if (r.keyword() != u"SEARCH")
            continue;
        for (size_t i = 1; i < r.values.size(); ++i) {
            if (const std::optional<quint64> uid = r.values[i].number())
                uids.append(*uid);
        }
    }
    return uids;
}

QList<IMAPSession::FetchItems> IMAPSession::uidFetch(const QList<quint64> &uids, const QString &items)
{
    // A command with an empty UID set would be malformed, so nothing is sent.
    if (uids.isEmpty())
        return {};
    QStringList set;
    for (quint64 uid : uids)
        set.append(QString::number(uid));
    QList<FetchItems> fetched;
    for (const IMAPResponse &r : run(u"UID FETCH"_s, {IMAPArgument::atom(set.join(u',')), IMAPArgument::atom(items)})) {
        if (r.keyword() != u"FETCH" || r.values.empty() || r.values.back().kind != IMAPValue::Kind::list)
            continue;
        const std::vector<IMAPValue> &pairs = r.values.back().items;
        FetchItems one;
        // Names and values alternate: (UID 7 FLAGS (\Seen)) gives UID with 7 and FLAGS with a
        // list. A last name without a value is dropped, and a repeated name keeps its later value.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            if (const std::optional<QString> key = pairs[i].text())
                one.insert(key->toUpper(), pairs[i + 1]);
        }
        fetched.append(one);
    }
    return fetched;
}

void IMAPSession::logout()
{
    run(u"LOGOUT"_s, {});
}

// ---------------------------------------------------------------- turns

IMAPTurns &IMAPTurns::shared()
{
    static IMAPTurns turns;
    return turns;
}

// Tickets start at 1, so the 0 that value gives for a key without a hand-over never matches a
// waiter.
void IMAPTurns::acquire(const QString &key)
{
    std::unique_lock guard(m_lock);
    if (!m_busy.contains(key)) {
        m_busy.insert(key);
        return;
    }
    const quint64 ticket = ++m_next;
    m_waiting[key].push_back(ticket);
    m_changed.wait(guard, [&] { return m_handedTo.value(key) == ticket; });
    m_handedTo.remove(key);
}

void IMAPTurns::release(const QString &key)
{
    std::lock_guard guard(m_lock);
    auto waiting = m_waiting.find(key);
    if (waiting != m_waiting.end() && !waiting->empty()) {
        // The key stays in m_busy during a hand-over, so a newcomer queues instead of slipping in
        // ahead of the woken waiter. All waiters are notified because every key shares one
        // condition variable, and each checks for its own ticket.
        m_handedTo.insert(key, waiting->front());
        waiting->pop_front();
        if (waiting->empty())
            m_waiting.erase(waiting);
        m_changed.notify_all();
        return;
    }
    m_busy.remove(key);
}

// The body runs with m_lock free, so other keys proceed meanwhile. It must not call run again with
// the same key, as it would wait for its own turn to end.
void IMAPTurns::run(const QString &key, const std::function<void()> &body)
{
    acquire(key);
    try {
        body();
    } catch (...) {
        release(key);
        throw;
    }
    release(key);
}
