/*
 * Passes requests from a command to the running application, and the answers back, as small JSON
 * files in one folder. The file name holds the request's id and its stage. The command posts a
 * request and polls for the response; the application claims requests by renaming them and answers
 * each under the same id. That rename also settles who owns a request, since the command withdraws
 * one by renaming the same file and just one of the two can succeed. AppliedRequests remembers for
 * a while which ids were carried out.
 */
#include "Alerts/AlertInbox.h"

#include "Alerts/PrivateFolder.h"
#include "Support/Times.h"
#include "Support/Errors.h"
#include "Support/JSONValue.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// parse() recognises the stages listed here, so a new stage has to be added to this list as well
// as to stageText().
const QList<AlertInbox::Stage> kStages = {AlertInbox::Stage::request, AlertInbox::Stage::claimed,
                                          AlertInbox::Stage::response, AlertInbox::Stage::withdrawn};

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The result is ignored on purpose: a file that is already gone needs no more work.
void removeQuietly(const QString &path)
{
    ::unlink(native(path).constData());
}

bool renameFile(const QString &from, const QString &to)
{
    // rename() swaps the name in one step and replaces an existing target. When the source is gone
    // it fails, which claim() and withdraw() use to learn that the other side was first.
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

// Reads a whole regular file of at most the channel's largest size.
std::optional<QByteArray> readSmallFile(const QString &path)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting should a pipe
    // have taken the file's place since the caller's plainFileDate() check.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The size is checked again while reading, as the file may have grown since it was looked
        // up. A file of exactly largestFile bytes still passes.
        if (n < 0 || bytes.size() + n > AlertInbox::largestFile) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

QString isoText(const QDateTime &time)
{
    // Drops the fraction of a second, so 12:00:05.900 is written as 12:00:05, in UTC.
    return ISOTime::text(QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), QTimeZone::utc()));
}

} // namespace

const QString AlertInbox::unreadable = QStringLiteral(
    "This Quenlark could not read the request, which may come from a newer version. Nothing was changed: "
    "update Quenlark, or quit it and run the command again.");

// MARK: - Requests

QUuid AlertRequest::noteID(const QUuid &alert, const QString &note)
{
    // The id depends on nothing but the alert and the note, so sending the same note again gives
    // the same id and AppliedRequests can recognise the repeat. The separator characters mark
    // where one part ends and the next begins.
    const QString seed = uuidText(alert) + QChar(0x1F) + QStringLiteral("note") + QChar(0x1F) + note;
    const QByteArray digest = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256);
    // SHA-256 yields 32 bytes and a UUID holds 16, so the first half is used.
    return QUuid::fromRfc4122(digest.left(16));
}

AlertRequest AlertRequest::forAlert(const QUuid &alert, const AlertAction &action)
{
    // Other actions get a random id, so a repeated status or snooze counts as a new request.
    const QUuid id = action.kind == AlertAction::Kind::note ? noteID(alert, action.note) : QUuid::createUuid();
    return {id, AlertChange{alert, action}};
}

AlertRequest AlertRequest::forMute(const std::optional<QDateTime> &until)
{
    return {QUuid::createUuid(), MuteChange{until}};
}

QByteArray AlertRequest::encode() const
{
    JSONObject object;
    object.insert(QStringLiteral("id"), JSONValue::fromString(uuidText(id)));
    // An alert change is written in two forms: flat, as "alertID" and "action", and nested under
    // "change". decode() prefers the nested one and falls back on the flat one. A mute has just
    // the nested form.
    if (auto alertChange = std::get_if<AlertChange>(&change)) {
        const JSONValue action = alertChange->action.toJSON();
        object.insert(QStringLiteral("action"), action);
        object.insert(QStringLiteral("alertID"), JSONValue::fromString(uuidText(alertChange->alert)));
        object.insert(QStringLiteral("change"),
                      JSONValue::fromObject({{QStringLiteral("alert"),
                                              JSONValue::fromObject({{QStringLiteral("_0"),
                                                                      JSONValue::fromString(uuidText(alertChange->alert))},
                                                                     {QStringLiteral("_1"), action}})}}));
    } else {
        const auto &mute = std::get<MuteChange>(change);
        JSONObject inner;
        // Without an end the mute is written as an empty object, and decode() then leaves its
        // until empty.
        if (mute.until)
            inner.insert(QStringLiteral("until"), JSONValue::fromString(isoText(*mute.until)));
        object.insert(QStringLiteral("change"),
                      JSONValue::fromObject({{QStringLiteral("mute"), JSONValue::fromObject(std::move(inner))}}));
    }
    return JSONValue::fromObject(std::move(object)).data(JSONFormat::compact);
}

std::optional<AlertRequest> AlertRequest::decode(const QByteArray &bytes)
{
    const auto parsed = JSONValue::parse(bytes);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    // The readers below report wrong input by throwing; the catch turns that into an empty result,
    // so a caller has one failure to handle.
    try {
        const JsonReader reader(*parsed);
        auto readUUID = [](const JsonReader &r) {
            const auto id = uuidFromText(r.string());
            if (!id)
                r.fail(JSONDecodingError::Kind::dataCorrupted, QStringLiteral("Expected UUID text."));
            return *id;
        };
        AlertRequest request;
        request.id = readUUID(reader.member(u"id"));
        const JsonReader change = reader.member(u"change");
        if (change.isPresent()) {
            change.requireKind(JSONValue::Kind::object, u"an object");
            const JsonReader alert = change.member(u"alert");
            const JsonReader mute = change.member(u"mute");
            // True when both are present and when neither is, so exactly one of the two kinds is
            // accepted.
            if (alert.isPresent() == mute.isPresent())
                return std::nullopt;
            if (alert.isPresent()) {
                alert.requireKind(JSONValue::Kind::object, u"an object");
                request.change = AlertChange{readUUID(alert.member(u"_0")), alert.member(u"_1").decode<AlertAction>()};
            } else {
                mute.requireKind(JSONValue::Kind::object, u"an object");
                MuteChange muteChange;
                if (const JsonReader until = mute.member(u"until"); !until.isNull()) {
                    const auto date = ISOTime::readWhole(until.string());
                    if (!date)
                        return std::nullopt;
                    muteChange.until = *date;
                }
                request.change = muteChange;
            }
        } else {
            // The flat form, for a request that has no "change" member.
            request.change = AlertChange{readUUID(reader.member(u"alertID")), reader.member(u"action").decode<AlertAction>()};
        }
        return request;
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QByteArray AlertResponse::encode() const
{
    auto encodeWith = [this](bool withRows) {
        JSONObject object;
        if (alert) {
            // The rows are cleared on a copy, so the response itself keeps them.
            WatchAlert copy = *alert;
            if (!withRows)
                copy.rows.clear();
            object.insert(QStringLiteral("alert"), copy.toJSON());
        }
        if (alreadyApplied)
            object.insert(QStringLiteral("alreadyApplied"), JSONValue::fromBool(*alreadyApplied));
        if (error)
            object.insert(QStringLiteral("error"), JSONValue::fromString(*error));
        if (mute)
            object.insert(QStringLiteral("mute"), mute->toJSON());
        return JSONValue::fromObject(std::move(object)).data(JSONFormat::compact);
    };
    QByteArray bytes = encodeWith(true);
    // The command never reads a file over the channel's size, so an alert
    // with many rows is answered without them rather than never confirmed.
    if (bytes.size() > AlertInbox::largestFile && alert)
        bytes = encodeWith(false);
    return bytes;
}

std::optional<AlertResponse> AlertResponse::decode(const QByteArray &bytes)
{
    const auto parsed = JSONValue::parse(bytes);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    try {
        const JsonReader reader(*parsed);
        AlertResponse response;
        // Each member may be missing, so an empty object decodes to a response with nothing set.
        response.alert = reader.member(u"alert").decodeIfPresent<WatchAlert>();
        response.error = reader.member(u"error").optionalString();
        response.alreadyApplied = reader.member(u"alreadyApplied").optionalBoolean();
        response.mute = reader.member(u"mute").decodeIfPresent<MuteWindow>();
        return response;
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// MARK: - Files

QString AlertInbox::stageText(Stage stage)
{
    switch (stage) {
    case Stage::request:
        return QStringLiteral("request");
    case Stage::claimed:
        return QStringLiteral("claimed");
    case Stage::response:
        return QStringLiteral("response");
    case Stage::withdrawn:
        return QStringLiteral("withdrawn");
    }
    return {};
}

QString AlertInbox::fileName(const QUuid &id, Stage stage)
{
    return uuidText(id) + u'.' + stageText(stage) + QStringLiteral(".json");
}

std::optional<std::pair<QUuid, AlertInbox::Stage>> AlertInbox::parse(const QString &name)
{
    // A name such as "<id>.request.json" gives three pieces. The temporary names from write(),
    // ".<id>.tmp", give two because the empty piece before the dot is skipped, so they are not
    // taken for a request.
    const QStringList pieces = name.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 3 || pieces[2] != u"json")
        return std::nullopt;
    const auto id = uuidFromText(pieces[0]);
    if (!id)
        return std::nullopt;
    for (Stage stage : kStages)
        if (pieces[1] == stageText(stage))
            return std::make_pair(*id, stage);
    return std::nullopt;
}

std::optional<QDateTime> AlertInbox::plainFileDate(const QString &path)
{
    struct stat st {};
    // lstat() looks at a link itself and not at its target, so links are turned down, as are
    // folders, pipes and files over the limit.
    if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > largestFile)
        return std::nullopt;
    // The file's time of last change, in whole seconds. claim() uses it both for the age and as
    // the time of sending.
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, QTimeZone::utc());
}

void AlertInbox::write(const QByteArray &bytes, const QString &destination) const
{
    PrivateFolder::prepare(folder, true, false);
    // The temporary file lies in the same folder, so the final rename stays on one file system and
    // a reader sees either no file or the complete one.
    const QString temporary = folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".tmp");
    // O_EXCL fails if the name already exists instead of writing into that file, and mode 0600
    // gives access to the owner alone.
    const int fd = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw MessageError(QStringLiteral("Quenlark could not write %1: %2.")
                               .arg(temporary, QString::fromLocal8Bit(strerror(errno))),
                           CheckErrorCategory::permission);
    qsizetype written = 0;
    // write() may take fewer bytes than offered, so the loop goes on from where it stopped; a call
    // interrupted by a signal is simply repeated.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved at once, because close() and unlink() may overwrite errno before the message
            // is built.
            const int error = errno;
            ::close(fd);
            removeQuietly(temporary);
            throw MessageError(QStringLiteral("Quenlark could not write %1: %2.")
                                   .arg(temporary, QString::fromLocal8Bit(strerror(error))),
                               CheckErrorCategory::permission);
        }
        written += n;
    }
    ::close(fd);
    if (!renameFile(temporary, destination)) {
        const int error = errno;
        removeQuietly(temporary);
        throw MessageError(QStringLiteral("Quenlark could not write %1: %2.")
                               .arg(destination, QString::fromLocal8Bit(strerror(error ? error : EIO))),
                           CheckErrorCategory::permission);
    }
}

// MARK: - Command side

AlertInbox::Waiting AlertInbox::Waiting::real()
{
    // The timer is shared so that it lives as long as the function that reads it, including copies
    // of that function. It counts elapsed time and does not follow changes to the system clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Seconds since real() was called. In the pause below, a negative duration is raised to zero
    // before it is converted to an unsigned number.
    return {[timer] { return double(timer->nsecsElapsed()) / 1e9; },
            [](double seconds) { QThread::usleep(qulonglong(std::max(0.0, seconds) * 1e6)); }};
}

void AlertInbox::post(const AlertRequest &request) const
{
    const QByteArray bytes = request.encode();
    // The application never reads a larger file; refuse it here with a
    // sentence instead of leaving it to be deleted unanswered.
    if (bytes.size() > largestFile)
        throw MessageError(QStringLiteral("The note is too long to hand to the running Quenlark. "
                                          "Shorten it to under 60,000 characters."),
                           CheckErrorCategory::other);
    write(bytes, folder + u'/' + fileName(request.id, Stage::request));
}

std::optional<AlertResponse> AlertInbox::takeResponse(const QUuid &id) const
{
    const QString path = folder + u'/' + fileName(id, Stage::response);
    if (!plainFileDate(path))
        return std::nullopt;
    const auto bytes = readSmallFile(path);
    if (!bytes)
        return std::nullopt;
    // A response is taken once: the file goes as soon as its bytes are in hand, and a second call
    // for the same id finds nothing.
    removeQuietly(path);
    return AlertResponse::decode(*bytes);
}

bool AlertInbox::withdraw(const QUuid &id) const
{
    const QString withdrawn = folder + u'/' + fileName(id, Stage::withdrawn);
    // Succeeds only while the file still has its request name. After a true result the application
    // can no longer claim it; false means that it was claimed first or that the rename failed.
    if (!renameFile(folder + u'/' + fileName(id, Stage::request), withdrawn))
        return false;
    removeQuietly(withdrawn);
    return true;
}

AlertInbox::Delivery AlertInbox::settle(const QUuid &id, double answer, double claimed, double poll,
                                        const Waiting &waiting) const
{
    // Looks once before the first pause and once more after the deadline, so a response that
    // arrives during the last pause is not missed. With a poll of 0.25 and a deadline one second
    // away, and pauses of exact length, it looks at 0, 0.25, 0.5, 0.75 and 1.
    auto lookUntil = [&](double deadline) -> std::optional<AlertResponse> {
        for (;;) {
            if (auto response = takeResponse(id))
                return response;
            waiting.pause(poll);
            if (waiting.seconds() >= deadline)
                return takeResponse(id);
        }
    };
    if (auto response = lookUntil(waiting.seconds() + answer))
        return Answered{*response};
    // Tried when the first wait brings no answer. If the request is still unclaimed it is taken
    // back and nothing will be changed.
    if (withdraw(id))
        return Withdrawn{};
    // The request could not be taken back, so the application may be working on it; it gets a
    // further period, counted from now.
    if (auto response = lookUntil(waiting.seconds() + claimed))
        return Answered{*response};
    // Here the outcome is open: the change may have been made without its response being seen in
    // time.
    return NotConfirmed{};
}

AlertInbox::Delivery AlertInbox::deliver(const AlertRequest &request, double answer, double claimed, double poll,
                                         const Waiting &waiting) const
{
    // If posting throws, there is no request to wait for and settle() is not reached.
    post(request);
    return settle(request.id, answer, claimed, poll, waiting);
}

// MARK: - Application side

QList<AlertInbox::Claimed> AlertInbox::claim(const QDateTime &now) const
{
    try {
        // Passes false where write() passes true. A folder that is not ready, or that cannot be
        // prepared, means there are no requests.
        if (!PrivateFolder::prepare(folder, false, false))
            return {};
    } catch (const std::exception &) {
        return {};
    }
    QDir dir(folder);
    // Hidden entries are listed too, because the temporary files begin with a dot and old ones
    // have to be found for removal. System entries bring in broken links and pipes.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Unsorted);
    QList<Claimed> kept;
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        const auto date = plainFileDate(path);
        if (!date) {
            removeQuietly(path); // a link goes itself, never what it points to; folders stay
            continue;
        }
        // In seconds. A file dated in the future has a negative age and so does not count as too
        // old.
        const qint64 age = date->secsTo(now);
        const auto parsed = parse(name);
        // Files in other stages may still be in use by either side, and so may a temporary file
        // being written, so they are left alone until they pass leftoverLifetime.
        if (!parsed || parsed->second != Stage::request) {
            if (age > leftoverLifetime)
                removeQuietly(path);
            continue;
        }
        const QUuid id = parsed->first;
        const QString claimedPath = folder + u'/' + fileName(id, Stage::claimed);
        // Fails when the command has withdrawn the request in the meantime; it is then skipped.
        if (!renameFile(path, claimedPath))
            continue;
        // Checked after the claim, when the command can no longer withdraw the file. An expired
        // request is dropped and not carried out.
        if (age > requestLifetime) {
            removeQuietly(claimedPath);
            continue;
        }
        std::optional<AlertRequest> request;
        // Checked anew, since the entry may have been replaced between the first look and the
        // rename.
        if (plainFileDate(claimedPath)) {
            if (const auto bytes = readSmallFile(claimedPath))
                request = AlertRequest::decode(*bytes);
        }
        // The id inside has to match the one in the name, because the response is filed under the
        // name's id and the command waits for it there.
        if (!request || request->id != id) {
            try {
                // Answered with an error so the command need not wait in vain. answer() also
                // removes the claimed file; if it throws, the handler below does so.
                answer(id, AlertResponse{std::nullopt, unreadable, std::nullopt, std::nullopt});
            } catch (const std::exception &) {
                removeQuietly(claimedPath);
            }
            continue;
        }
        // The claimed file stays in the folder until answer() is called with this id.
        kept.append(Claimed{*request, *date});
    }
    // Oldest first, so that changes are applied in the order they were sent. Dates are whole
    // seconds and often equal; such requests keep the order in which the folder listed them.
    std::stable_sort(kept.begin(), kept.end(), [](const Claimed &a, const Claimed &b) { return a.sent < b.sent; });
    return kept;
}

void AlertInbox::answer(const QUuid &id, const AlertResponse &response) const
{
    // The response is written before the claimed file is removed. If writing throws, the claimed
    // file is still there.
    write(response.encode(), folder + u'/' + fileName(id, Stage::response));
    removeQuietly(folder + u'/' + fileName(id, Stage::claimed));
}

bool AppliedRequests::contains(const QUuid &id, const QDateTime &now) const
{
    const auto it = m_applied.constFind(id);
    // memory is in seconds and the difference in milliseconds. An id exactly that old still
    // counts; an older one is treated as unknown even while it is still in the table.
    return it != m_applied.constEnd() && it->msecsTo(now) <= memory * 1000;
}

void AppliedRequests::insert(const QUuid &id, const QDateTime &now)
{
    // Expired ids are cleared on each insert, which keeps the table from growing without end.
    // erase() returns the next position, so the iterator is advanced by hand only when nothing was
    // erased.
    for (auto it = m_applied.begin(); it != m_applied.end();) {
        if (it->msecsTo(now) > memory * 1000)
            it = m_applied.erase(it);
        else
            ++it;
    }
    // Inserting an id that is already there replaces its time, so the period starts again.
    m_applied.insert(id, now);
}
