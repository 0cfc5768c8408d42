/*
 * Talks to the container engine's HTTP API over its Unix socket and turns the answers into
 * records. A request path is built, with container IDs passed through checked(), then sent;
 * dockerAnswer sorts the reply by status and the body goes to a decoder. Decoders read through
 * JsonReader, and dockerDecoded turns their failures into an error that names the request. A 404
 * for one container means that it has gone and is no failure, while for the container list or the
 * version it is an error. stats() alone keeps failures beside the results instead of throwing the
 * first one.
 */
#include "LocalDev/DockerSource.h"

#include "Support/JSONValue.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Transports/UnixSocketHTTP.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The engine sends unset values as empty strings as well as leaving them out, so missing, empty
// and blank count alike.
bool dockerHasText(const std::optional<QString> &text)
{
    return text && !Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// An optional object member: missing or null gives false, another kind fails.
bool dockerObjectHere(const JsonReader &reader)
{
    if (reader.isNull())
        return false;
    reader.requireKind(JSONValue::Kind::object, u"an object");
    return true;
}

// The engine writes a moment that has not happened as a time in the year 1. That lies before 1970
// and gives negative milliseconds, so a container that has not finished gets no date instead of an
// absurd one.
std::optional<QDateTime> dockerDate(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> date = ISOTime::date(text, false);
    if (!date || date->toMSecsSinceEpoch() <= 0)
        return std::nullopt;
    return date;
}

// One shape serves both sides: the bindings asked for in the host configuration and those the
// engine reports in its network settings.
struct DockerBinding {
    std::optional<QString> hostIp;
    std::optional<QString> hostPort;
};
using DockerPortMap = QList<std::pair<QString, QList<DockerBinding>>>;

// An object whose values are lists of bindings or null, in key order.
std::optional<DockerPortMap> dockerPortMap(const JsonReader &reader)
{
    if (!dockerObjectHere(reader))
        return std::nullopt;
    DockerPortMap map;
    for (const QString &key : reader.memberNames()) {
        const JsonReader list = reader.member(key);
        QList<DockerBinding> bindings;
        // A port that is exposed but not published has null here. Its key is kept with no
        // bindings, so it adds nothing to the port list.
        if (!list.isNull()) {
            list.requireKind(JSONValue::Kind::array, u"an array");
            for (qsizetype i = 0; i < list.size(); ++i) {
                const JsonReader binding = list.element(i);
                binding.requireKind(JSONValue::Kind::object, u"an object");
                bindings.append({binding.member(u"HostIp").optionalString(),
                                 binding.member(u"HostPort").optionalString()});
            }
        }
        map.append({key, bindings});
    }
    return map;
}

// Starts from the ports asked for; the engine's own map just fills in a host port that was left
// open. A request for "80/tcp" without a host port, which the engine put on 49153, gives
// "49153->80/tcp". A port found in the engine's map alone is not listed.
QStringList dockerPorts(const std::optional<DockerPortMap> &asked, const std::optional<DockerPortMap> &given)
{
    DockerPortMap requests = asked.value_or(DockerPortMap{});
    // Sorted as text, so "443/tcp" comes before "80/tcp". This keeps the list in the same order
    // from one reading to the next.
    std::stable_sort(requests.begin(), requests.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList ports;
    for (const auto &[key, bindings] : requests) {
        for (const DockerBinding &binding : bindings) {
            std::optional<QString> hostPort;
            if (dockerHasText(binding.hostPort)) {
                hostPort = binding.hostPort;
            } else if (given) {
                // The first host port with text under the same key is taken. The outer break ends
                // the search once that key has been seen, even when it had no port to offer.
                for (const auto &[givenKey, givenBindings] : *given) {
                    if (givenKey != key)
                        continue;
                    for (const DockerBinding &engine : givenBindings) {
                        if (dockerHasText(engine.hostPort)) {
                            hostPort = engine.hostPort;
                            break;
                        }
                    }
                    break;
                }
            }
            // An open port has no number while the container is not running, so there is nothing
            // to show for it.
            if (!hostPort)
                continue;
            QString prefix;
            // Both wildcard addresses mean "reachable on every interface" and are left out; a
            // binding to one particular address keeps it as a prefix.
            if (dockerHasText(binding.hostIp) && *binding.hostIp != u"0.0.0.0"_s && *binding.hostIp != u"::"_s)
                prefix = *binding.hostIp + u':';
            const QString entry = prefix + *hostPort + u"->"_s + key;
            // Publishing on the IPv4 and the IPv6 wildcard gives the same text twice, which is
            // listed once.
            if (!ports.contains(entry))
                ports.append(entry);
        }
    }
    return ports;
}

} // namespace

// Decodes the answer to an inspect request. Id, Name and State with its Status are required, as a
// record means little without them. The other parts have defaults, so an engine that leaves them
// out can still be read, but an object of the wrong kind fails the record.
DockerContainer DockerContainer::fromInspect(const QByteArray &bytes)
{
    const JSONValue root = JSONValue::fromData(bytes);
    const JsonReader answer(root);
    answer.requireKind(JSONValue::Kind::object, u"an object");
    DockerContainer container;
    container.id = answer.member(u"Id").string();
    container.name = answer.member(u"Name").string();
    // The engine puts a slash before the name: "/web" becomes "web", the form people type in a
    // query.
    if (container.name.startsWith(u'/'))
        container.name.remove(0, 1);

    const JsonReader config = answer.member(u"Config");
    const bool hasConfig = dockerObjectHere(config);
    const std::optional<QString> topImage = answer.member(u"Image").optionalString();
    std::optional<QString> configImage;
    if (hasConfig) {
        configImage = config.member(u"Image").optionalString();
        // Kept for DockerLogs::text, which has to know whether the log comes in frames.
        container.tty = config.member(u"Tty").optionalBoolean().value_or(false);
        const JsonReader labels = config.member(u"Labels");
        if (dockerObjectHere(labels)) {
            for (const QString &name : labels.memberNames()) {
                // Each label is read as a string, also those not used here, so one label of
                // another kind fails the whole record.
                const QString value = labels.member(name).string();
                if (name == u"com.docker.compose.project"_s && dockerHasText(value))
                    container.project = value;
            }
        }
    }
    // In Docker's answer the configuration holds the image name the container was created with,
    // like "postgres:latest", while the top-level field holds the image's digest. The digest is
    // the fallback.
    container.image = configImage ? *configImage : topImage.value_or(QString());

    const JsonReader state = answer.member(u"State");
    state.requirePresent();
    state.requireKind(JSONValue::Kind::object, u"an object");
    container.status = state.member(u"Status").string();
    container.isRestarting = state.member(u"Restarting").optionalBoolean().value_or(false);
    container.oomKilled = state.member(u"OOMKilled").optionalBoolean().value_or(false);
    container.exitCode = state.member(u"ExitCode").optionalInteger().value_or(0);
    // The engine sends an empty text when there was no start error, so container.error is set for
    // real text alone.
    if (const std::optional<QString> error = state.member(u"Error").optionalString(); dockerHasText(error))
        container.error = error;
    container.startedAt = dockerDate(state.member(u"StartedAt").optionalString());
    container.finishedAt = dockerDate(state.member(u"FinishedAt").optionalString());
    const JsonReader health = state.member(u"Health");
    if (dockerObjectHere(health)) {
        container.health = health.member(u"Status").optionalString();
        container.failingStreak = health.member(u"FailingStreak").optionalInteger().value_or(0);
        const JsonReader log = health.member(u"Log");
        if (!log.isNull()) {
            log.requireKind(JSONValue::Kind::array, u"an array");
            std::optional<QString> last;
            for (qsizetype i = 0; i < log.size(); ++i) {
                const JsonReader check = log.element(i);
                check.requireKind(JSONValue::Kind::object, u"an object");
                // The log runs from the oldest check to the newest, so the last assignment wins.
                // When the newest check has no output, healthOutput stays unset and does not fall
                // back to an older one.
                last = check.member(u"Output").optionalString();
            }
            if (last) {
                const QString trimmed = Text::trimmedWhitespaceAndNewlines(*last);
                if (!trimmed.isEmpty())
                    container.healthOutput = trimmed;
            }
        }
    }

    container.restartCount = answer.member(u"RestartCount").optionalInteger().value_or(0);

    std::optional<DockerPortMap> asked;
    const JsonReader hostConfig = answer.member(u"HostConfig");
    if (dockerObjectHere(hostConfig)) {
        asked = dockerPortMap(hostConfig.member(u"PortBindings"));
        // The engine reports 0 for a container without a memory limit. Leaving the field unset
        // keeps "no limit" apart from a limit of zero bytes.
        if (const std::optional<double> memory = hostConfig.member(u"Memory").optionalNumber(); memory && *memory > 0)
            container.memoryLimit = memory;
    }
    std::optional<DockerPortMap> given;
    const JsonReader network = answer.member(u"NetworkSettings");
    if (dockerObjectHere(network))
        given = dockerPortMap(network.member(u"Ports"));
    container.ports = dockerPorts(asked, given);
    return container;
}

namespace {

// The total and system values are counters that grow over time, so a single reading says little.
// DockerStats::fromData works with the difference between two of them.
struct DockerCPU {
    double total = 0;
    double system = 0;
    std::optional<double> online;
    std::optional<qsizetype> perCPU;
};

// Missing parts leave the counters at 0 and the CPU counts unset, so an answer without an earlier
// reading still decodes.
DockerCPU dockerCPU(const JsonReader &reader)
{
    DockerCPU cpu;
    if (!dockerObjectHere(reader))
        return cpu;
    const JsonReader usage = reader.member(u"cpu_usage");
    if (dockerObjectHere(usage)) {
        cpu.total = usage.member(u"total_usage").optionalNumber().value_or(0);
        const JsonReader perCPU = usage.member(u"percpu_usage");
        if (!perCPU.isNull()) {
            perCPU.requireKind(JSONValue::Kind::array, u"an array");
            // The elements are read just to fail on one that is not a number; the length of the
            // list is what gets used.
            for (qsizetype i = 0; i < perCPU.size(); ++i)
                (void)perCPU.element(i).number();
            cpu.perCPU = perCPU.size();
        }
    }
    cpu.system = reader.member(u"system_cpu_usage").optionalNumber().value_or(0);
    cpu.online = reader.member(u"online_cpus").optionalNumber();
    return cpu;
}

} // namespace

// Works out memory in use without file cache, and CPU as a percentage of one core, from one stats
// answer that carries the current and the previous CPU reading.
DockerStats DockerStats::fromData(const QByteArray &bytes)
{
    const JSONValue root = JSONValue::fromData(bytes);
    const JsonReader answer(root);
    answer.requireKind(JSONValue::Kind::object, u"an object");
    DockerStats stats;
    const JsonReader memory = answer.member(u"memory_stats");
    if (dockerObjectHere(memory)) {
        stats.memory = memory.member(u"usage").optionalNumber().value_or(0);
        stats.memoryLimit = memory.member(u"limit").optionalNumber().value_or(0);
        const JsonReader details = memory.member(u"stats");
        if (dockerObjectHere(details)) {
            std::optional<double> cache;
            for (const QString &name : details.memberNames()) {
                // Reading the value makes an entry that is not a number fail the record, although
                // the number itself is not used.
                const double value = details.member(name).number();
                Q_UNUSED(value);
            }
            // The name of the cache figure depends on the kernel's cgroup version. The first key
            // with a value wins, even when that value is 0, and the later ones are not looked at.
            for (const char16_t *key : {u"inactive_file", u"total_inactive_file", u"cache"}) {
                if (const std::optional<double> value = details.member(key).optionalNumber()) {
                    cache = value;
                    break;
                }
            }
            // File cache counts as usage although the kernel can take it back, so it is
            // subtracted: 500 MB used with 120 MB of cache gives 380 MB. A cache figure as large
            // as the usage or larger is ignored, which keeps the result above zero.
            if (cache && *cache < stats.memory)
                stats.memory -= *cache;
        }
    }
    const bool hasCPU = !answer.member(u"cpu_stats").isNull();
    const DockerCPU now = dockerCPU(answer.member(u"cpu_stats"));
    const DockerCPU before = dockerCPU(answer.member(u"precpu_stats"));
    double cpus = 1;
    if (hasCPU) {
        // The engine's own count of CPUs comes first, then the length of the per-CPU list, and 1
        // when neither is given.
        if (now.online)
            cpus = *now.online;
        else if (now.perCPU)
            cpus = double(*now.perCPU);
    }
    const double cpuDelta = now.total - before.total;
    // Both differences have to be positive, which rules out a division by zero and counters that
    // went back after a restart; stats.cpu then keeps its initial value. Example: the container
    // used 500 units while the whole machine counted 4000 on 4 CPUs, so 500 / 4000 * 4 * 100 = 50,
    // half of one core.
    if (cpuDelta > 0) {
        const double systemDelta = now.system - before.system;
        if (systemDelta > 0)
            stats.cpu = cpuDelta / systemDelta * cpus * 100;
    }
    return stats;
}

DockerVersion DockerVersion::fromData(const QByteArray &bytes)
{
    const JSONValue root = JSONValue::fromData(bytes);
    const JsonReader answer(root);
    answer.requireKind(JSONValue::Kind::object, u"an object");
    DockerVersion version;
    version.engine = answer.member(u"Version").string();
    const JsonReader platform = answer.member(u"Platform");
    if (dockerObjectHere(platform)) {
        if (const std::optional<QString> name = platform.member(u"Name").optionalString()) {
            // Removes a note in brackets at the end of the name, with the space before it: "Engine
            // (build)" becomes "Engine". If nothing is left, the platform stays unset and the
            // connector test shows "Docker".
            static const QRegularExpression note(u"\\s*\\([^)]*\\)$"_s);
            QString text = *name;
            text.remove(note);
            if (!Text::trimmedWhitespaceAndNewlines(text).isEmpty())
                version.platform = text;
        }
    }
    return version;
}

QString DockerLogs::text(const QByteArray &bytes, bool tty)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A container with a terminal sends its output without frames, and the terminal ends lines
    // with a carriage return and a line feed. Reading such a log as frames would take text for
    // lengths.
    if (tty) {
        QString text = decoder(bytes);
        text.replace(u"\r\n"_s, u"\n"_s);
        return text;
    }
    // The payloads are joined as bytes and decoded once at the end, because a character of several
    // bytes may be split between two frames.
    QByteArray payloads;
    qsizetype at = 0;
    // A frame is an 8-byte header and its payload. Bytes 4 to 7 of the header hold the payload's
    // length, highest byte first: 0, 0, 1, 2 means 1 * 256 + 2 = 258 bytes. Fewer than 8 bytes at
    // the end cannot be a header and are dropped.
    while (bytes.size() - at >= 8) {
        const auto *header = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const quint64 length = (quint64(header[4]) << 24) | (quint64(header[5]) << 16) | (quint64(header[6]) << 8)
                               | quint64(header[7]);
        at += 8;
        // A log that was cut off can announce more bytes than are left. Taking the smaller number
        // keeps the append inside the buffer and still saves the partial line.
        const qsizetype take = qsizetype(std::min<quint64>(length, quint64(bytes.size() - at)));
        payloads.append(bytes.constData() + at, take);
        at += take;
    }
    return decoder(payloads);
}

// ---------------------------------------------------------------- the client

namespace {

// The body of a 2xx answer, none for 404; any other status fails with the
// engine's message.
std::optional<QByteArray> dockerAnswer(const UnixSocketHTTP::Reply &reply)
{
    if (reply.status >= 200 && reply.status <= 299)
        return reply.body;
    if (reply.status == 404)
        return std::nullopt;
    QString message;
    // The engine explains a failure in a JSON object with a "message". When the body is something
    // else, it is shown as plain text so that the explanation is not lost.
    const std::optional<JSONValue> json = JSONValue::parse(reply.body);
    if (json && json->isObject() && (*json)[u"message"].isString())
        message = (*json)[u"message"].stringValue();
    else
        message = QStringDecoder(QStringDecoder::Utf8)(reply.body);
    throw DockerError::engine(reply.status, message);
}

// Two kinds of failure leave here: UnixSocketError when the engine cannot be reached, and
// DockerError for a status that is neither 2xx nor 404. DockerProvider relies on that difference.
std::optional<QByteArray> dockerPresent(const QString &socket, const QString &request, double timeout)
{
    const UnixSocketHTTP http{socket, timeout, DockerEngine::answerLimit};
    return dockerAnswer(http.get(request));
}

// The record, or DockerError::unreadable naming the request.
template <typename Decode>
auto dockerDecoded(const QString &request, Decode &&decode)
{
    try {
        return decode();
    } catch (const DockerError &) {
        throw;
    } catch (const QuenlarkError &) {
        throw DockerError::unreadable(request);
    }
}

} // namespace

// The ID becomes part of a request path, where a slash or a question mark would turn it into a
// different request, and "." or ".." would be a step in the path. An empty ID is refused as well.
QString DockerEngine::checked(const QString &id)
{
    bool good = !id.isEmpty() && id != u"."_s && id != u".."_s;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
              || u == u'_' || u == u'.'))
            good = false;
    }
    if (!good)
        throw DockerError::invalid(id + u" is not a container ID."_s);
    return id;
}

// The list supplies the IDs alone and the details come from one inspect request per container,
// sent in turn: 12 containers cost 13 requests, each with its own timeout. The all=1 part brings
// in stopped containers, which the down monitor needs.
QList<DockerContainer> DockerEngine::containers(const QString &socket) const
{
    const QString list = u"/containers/json?all=1"_s;
    const std::optional<QByteArray> body = dockerPresent(socket, list, requestTimeout);
    // A 404 here cannot mean a container that has gone, so it is reported as an engine error and
    // not as an empty list.
    if (!body)
        throw DockerError::engine(404, u"Nothing at "_s + list);
    const QStringList ids = dockerDecoded(list, [&] {
        const JSONValue root = JSONValue::fromData(*body);
        const JsonReader answer(root);
        answer.requireKind(JSONValue::Kind::array, u"an array");
        QStringList listed;
        for (qsizetype i = 0; i < answer.size(); ++i) {
            answer.element(i).requireKind(JSONValue::Kind::object, u"an object");
            listed.append(answer.element(i).member(u"Id").string());
        }
        return listed;
    });
    QList<DockerContainer> containers;
    for (const QString &id : ids) {
        const QString request = u"/containers/"_s + checked(id) + u"/json"_s;
        const std::optional<QByteArray> inspect = dockerPresent(socket, request, requestTimeout);
        if (!inspect)
            continue; // gone since the list
        // A record that cannot be decoded fails the whole call, unlike in stats(), where a failure
        // stays with its own sample.
        containers.append(dockerDecoded(request, [&] { return DockerContainer::fromInspect(*inspect); }));
    }
    return containers;
}

// The single form of the lookup in containers(). None means that the engine no longer knows the
// ID, so callers can tell that from an engine that fails.
std::optional<DockerContainer> DockerEngine::container(const QString &id, const QString &socket) const
{
    const QString request = u"/containers/"_s + checked(id) + u"/json"_s;
    const std::optional<QByteArray> inspect = dockerPresent(socket, request, requestTimeout);
    if (!inspect)
        return std::nullopt;
    return dockerDecoded(request, [&] { return DockerContainer::fromInspect(*inspect); });
}

// Asks for the last logLines lines of both output streams; a container that has gone gives an
// empty text. The tty flag must come from the container's inspect record, as a wrong one would
// leave frame headers in the text or take text for headers.
QString DockerEngine::logs(const DockerContainer &container, const QString &socket) const
{
    const QString request = u"/containers/"_s + checked(container.id) + u"/logs?stdout=1&stderr=1&tail="_s
                            + QString::number(logLines);
    const std::optional<QByteArray> body = dockerPresent(socket, request, requestTimeout);
    if (!body)
        return {};
    return DockerLogs::text(*body, container.tty);
}

// Gives one sample per ID, in the order of the IDs. IDs that fail the check are not sent, so
// positions maps a request back to its sample: for "a", "b/c", "d" the requests are for "a" and
// "d", positions is 0, 2, and the second outcome goes to samples[2].
QList<DockerSource::Sample> DockerEngine::stats(const QStringList &ids, const QString &socket) const
{
    QList<Sample> samples(ids.size());
    QStringList requests;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        try {
            // With stream=false the engine sends one answer and closes instead of reporting
            // without end. checked() throws before either list grows, so requests and positions
            // stay the same length.
            requests.append(u"/containers/"_s + checked(ids[i]) + u"/stats?stream=false"_s);
            positions.append(i);
        } catch (const DockerError &) {
            samples[i] = std::current_exception();
        }
    }
    const UnixSocketHTTP http{socket, statsTimeout, answerLimit};
    // The outcomes are matched to the requests by index, so getAll() has to keep their order.
    const QList<UnixSocketHTTP::Outcome> outcomes = http.getAll(requests, statsInFlight);
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        Sample &sample = samples[positions[i]];
        try {
            if (const auto *error = std::get_if<UnixSocketError>(&outcomes[i]))
                throw *error;
            const std::optional<QByteArray> body = dockerAnswer(std::get<UnixSocketHTTP::Reply>(outcomes[i]));
            // An empty record says that the container has gone. It is kept apart from a failure,
            // which DockerProvider::samples counts as skipped.
            if (!body)
                sample = std::optional<DockerStats>();
            else
                sample = std::optional<DockerStats>(
                    dockerDecoded(requests[i], [&] { return DockerStats::fromData(*body); }));
        } catch (...) {
            // Socket errors are stored as well, so one bad answer does not cost the other samples.
            // DockerProvider::samples decides which of them ends the run.
            sample = std::current_exception();
        }
    }
    return samples;
}

// The path names no container, so a 404 means that the engine does not offer the request, and it
// is thrown as an error.
DockerVersion DockerEngine::version(const QString &socket) const
{
    const QString request = u"/version"_s;
    const std::optional<QByteArray> body = dockerPresent(socket, request, requestTimeout);
    if (!body)
        throw DockerError::engine(404, u"Nothing at "_s + request);
    return dockerDecoded(request, [&] { return DockerVersion::fromData(*body); });
}
