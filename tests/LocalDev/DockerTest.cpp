/*
 * Checks the Docker support layer by layer: finding the engine's socket, turning its JSON and log
 * frames into records, parsing filters, judging containers, and the provider that joins these.
 * Discovery, record, query and row tests call the code directly on files or values they build,
 * while client and provider tests talk over a real Unix socket in a temporary folder to a fixture
 * that gives scripted answers by request path. A path must therefore be scripted before the call
 * that asks for it, and one left unscripted plays a container that no longer exists. Home folder,
 * environment and clock are passed in where a result depends on them.
 */
#include "DockerEngineFixture.h"

#include "Connectors/Items.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "LocalDev/DockerItems.h"
#include "LocalDev/DockerProvider.h"
#include "Transports/UnixSocketHTTP.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Returns void because the ASSERT macros need it. A failed open ends only this helper: the test is
// marked failed, but its body goes on. Passing no bytes leaves an empty regular file, which is
// enough where discovery only looks for something at the path.
void dockerWrite(const QString &path, const QByteArray &bytes)
{
    // QFile::open does not create missing folders, so the parents come first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The file is closed when it goes out of scope, so the bytes are on disk by the time the
    // helper returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Joins the pieces as raw text without escaping. `state` has to be a whole JSON object, and
// `extra` has to start with a comma, as in `,"Config":{...}`, or the answer no longer parses. The
// slash put before the name is the one fromInspect() takes off again.
QByteArray dockerInspect(const QString &id, const QString &name, const QByteArray &state, const QByteArray &extra = {})
{
    return "{\"Id\":\"" + id.toUtf8() + "\",\"Name\":\"/" + name.toUtf8() + "\",\"Image\":\"sha256:abc\",\"State\":"
           + state + extra + "}";
}

// Builds one frame of a log stream: the stream number, three zero bytes, a 32-bit length with the
// highest byte first, then the payload. The length is a separate argument so that a test can
// announce more than it sends.
QByteArray dockerFrame(char stream, const QByteArray &payload, quint32 announced)
{
    QByteArray header(8, '\0');
    header[0] = stream;
    // Narrowing to char keeps the low eight bits of each shift, so a length of 100 is written as
    // 00 00 00 64 in hex on any byte order.
    header[4] = char(announced >> 24);
    header[5] = char(announced >> 16);
    header[6] = char(announced >> 8);
    header[7] = char(announced);
    return header + payload;
}

// ---------------------------------------------------------------- discovery

class DockerSocketsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    // Points home, environment and system socket into the temporary folder, so a test sees the
    // variables it passes instead of those of the machine it runs on.
    DockerSockets sockets(QHash<QString, QString> environment = {}) const
    {
        DockerSockets s;
        s.home = home.path();
        s.environment = std::move(environment);
        s.system = home.filePath(u"system/docker.sock"_s);
        return s;
    }
    QString at(const QString &relative) const { return home.filePath(relative); }
    QTemporaryDir home;
};

// No socket file is created in this test, so each path that comes back was taken from the
// setting's text alone.
TEST_F(DockerSocketsTest, SettingsThatNameAPathWinEvenWhenNothingIsThere)
{
    const DockerSockets s = sockets();
    EXPECT_EQ(s.find(u"unix:///var/run/docker.sock"_s).path, u"/var/run/docker.sock"_s);
    // The tilde is expanded against the injected home for `path`, while `display` keeps the short
    // spelling for people to read. The engine is recognised from the folder in the path.
    const DockerSocket colima = s.find(u"~/.colima/default/docker.sock"_s);
    EXPECT_EQ(colima.path, at(u".colima/default/docker.sock"_s));
    EXPECT_EQ(colima.display, u"~/.colima/default/docker.sock"_s);
    EXPECT_EQ(colima.app, u"Colima"_s);
    // A TCP address or a relative path names no path: discovery runs.
    EXPECT_EQ(DockerSockets::path(u"tcp://127.0.0.1:2375"_s, home.path()), std::nullopt);
    EXPECT_EQ(DockerSockets::path(u"relative/docker.sock"_s, home.path()), std::nullopt);
    // With the setting passed over and no candidate on disk, the first candidate is the answer, so
    // find() still has a path to report.
    EXPECT_EQ(s.find(u"relative/docker.sock"_s).path, s.candidates().first());
}

TEST_F(DockerSocketsTest, CandidatesComeInTheirOrderWithoutDuplicates)
{
    // DOCKER_HOST and the context below name the same socket on purpose: the expected list holds
    // it once, at the earlier position.
    QHash<QString, QString> env{{u"DOCKER_HOST"_s, u"unix://"_s + at(u"host.sock"_s)},
                                {u"XDG_RUNTIME_DIR"_s, at(u"run"_s)}};
    // The current context's endpoint, found through the SHA-256 of its name.
    dockerWrite(at(u".docker/config.json"_s), R"({"currentContext":"work","auths":{}})");
    // The folder name is the digest in lower-case hex, and a case-sensitive file system finds it
    // only in that spelling. Computing it here keeps the 64 characters out of the test.
    const QByteArray digest = QCryptographicHash::hash("work", QCryptographicHash::Sha256).toHex();
    dockerWrite(at(u".docker/contexts/meta/"_s + QString::fromLatin1(digest) + u"/meta.json"_s),
                "{\"Name\":\"work\",\"Endpoints\":{\"docker\":{\"Host\":\"unix://" + at(u"host.sock"_s).toUtf8() + "\"}}}");
    // `b` is created before `a`, yet `a` is expected first, so the order must come from sorting
    // the names and not from the time of creation.
    QDir().mkpath(at(u".local/share/containers/podman/machine/b"_s));
    QDir().mkpath(at(u".local/share/containers/podman/machine/a"_s));
    const QStringList expected{
        at(u"host.sock"_s), // DOCKER_HOST, and the context's endpoint listed once
        at(u"run/docker.sock"_s),
        at(u".docker/desktop/docker.sock"_s),
        at(u".colima/default/docker.sock"_s),
        at(u".rd/docker.sock"_s),
        at(u"run/podman/podman.sock"_s),
        u"/run/podman/podman.sock"_s,
        at(u".local/share/containers/podman/machine/podman.sock"_s),
        at(u".local/share/containers/podman/machine/a/podman.sock"_s),
        at(u".local/share/containers/podman/machine/b/podman.sock"_s),
        at(u"system/docker.sock"_s),
    };
    EXPECT_EQ(sockets(env).candidates(), expected);
    // A TCP DOCKER_HOST adds nothing; DOCKER_CONTEXT overrides, a blank one does not.
    env[u"DOCKER_HOST"_s] = u"tcp://10.0.0.1:2375"_s;
    // The same path as before now comes from the stored context alone, because the TCP address no
    // longer supplies it.
    EXPECT_EQ(sockets(env).candidates().first(), at(u"host.sock"_s));
    env[u"DOCKER_CONTEXT"_s] = u"default"_s;
    // No endpoint is stored for `default`, so the stored `work` context is out of play and the
    // list starts at the runtime folder's socket.
    EXPECT_EQ(sockets(env).candidates().first(), at(u"run/docker.sock"_s));
    env[u"DOCKER_CONTEXT"_s] = u"  "_s;
    EXPECT_EQ(sockets(env).candidates().first(), at(u"host.sock"_s));
    // DOCKER_CONFIG moves both files.
    env[u"DOCKER_CONFIG"_s] = at(u"elsewhere"_s);
    // The new folder holds no config.json, so there is no current context to look up, and the
    // endpoint under the old folder is not used.
    EXPECT_EQ(sockets(env).candidates().first(), at(u"run/docker.sock"_s));
}

TEST_F(DockerSocketsTest, TheFirstThatExistsIsChosenAndLinksNameTheirEngine)
{
    DockerSockets s = sockets();
    // Nothing there: the first candidate, Docker Desktop's.
    EXPECT_EQ(s.find(std::nullopt).path, at(u".docker/desktop/docker.sock"_s));
    EXPECT_EQ(s.find(std::nullopt).app, u"Docker Desktop"_s);
    dockerWrite(at(u".rd/docker.sock"_s), {});
    EXPECT_EQ(s.find(std::nullopt).path, at(u".rd/docker.sock"_s));
    EXPECT_EQ(s.find(std::nullopt).app, u"Rancher Desktop"_s);
    // The system socket that links into Colima's folder is credited to Colima.
    QFile::remove(at(u".rd/docker.sock"_s));
    // The link's target lies outside the paths discovery tries, so it can be reached only through
    // the system socket.
    dockerWrite(at(u"elsewhere/.colima/default/docker.sock"_s), {});
    // QFile::link does not create the folder for the new link, so without this the assertion below
    // fails.
    QDir().mkpath(at(u"system"_s));
    ASSERT_TRUE(QFile::link(at(u"elsewhere/.colima/default/docker.sock"_s), at(u"system/docker.sock"_s)));
    const DockerSocket linked = s.find(std::nullopt);
    // The path stays the link's own, and only the engine's name is read from where the link leads.
    EXPECT_EQ(linked.path, at(u"system/docker.sock"_s));
    EXPECT_EQ(linked.app, u"Colima"_s);
    EXPECT_EQ(DockerSockets::app(u"/tmp/nothing-like-an-engine.sock"_s), std::nullopt);
}

// ---------------------------------------------------------------- records

TEST(DockerRecords, InspectAnswersBecomeContainers)
{
    // Only required keys are present here. The image falls back to the top-level `Image`, and the
    // optional values take their defaults.
    const DockerContainer bare = DockerContainer::fromInspect(dockerInspect(u"abc"_s, u"web"_s, R"({"Status":"exited"})"));
    EXPECT_EQ(bare.name, u"web"_s);
    EXPECT_EQ(bare.image, u"sha256:abc"_s);
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_FALSE(bare.health);
    EXPECT_TRUE(bare.ports.isEmpty());

    // Holds the awkward spellings in one answer: a doubled slash, a blank error, a year-1 start, a
    // null port binding, and a port that appears both as configured and as published.
    const DockerContainer full = DockerContainer::fromInspect(R"({
        "Id":"0123456789abcdef","Name":"//x","Image":"sha256:abc","RestartCount":2,
        "State":{"Status":"exited","OOMKilled":true,"ExitCode":137,"Error":"  ",
                 "StartedAt":"0001-01-01T00:00:00Z","FinishedAt":"2026-12-17T10:00:00.123456789Z",
                 "Health":{"Status":"unhealthy","FailingStreak":3,"Log":[{"Output":"old"},{"Output":" ok \n"}]}},
        "Config":{"Image":"postgres:16","Tty":true,"Labels":{"com.docker.compose.project":" shop ","x":"y"},
                  "Env":["PASSWORD=secret"]},
        "HostConfig":{"Memory":536870912,"PortBindings":{
            "80/tcp":[{"HostIp":"","HostPort":""}],"443/tcp":[{"HostIp":"127.0.0.1","HostPort":"8443"}],
            "53/udp":null}},
        "NetworkSettings":{"Ports":{"80/tcp":[{"HostIp":"0.0.0.0","HostPort":"49153"},{"HostIp":"::","HostPort":"49153"}]}}
    })");
    // Only one leading slash is removed, so `//x` becomes `/x`.
    EXPECT_EQ(full.name, u"/x"_s);
    EXPECT_EQ(full.image, u"postgres:16"_s);
    // The label keeps its spaces, unlike the health output further down, which is trimmed.
    EXPECT_EQ(full.project, u" shop "_s);
    EXPECT_TRUE(full.oomKilled);
    EXPECT_EQ(full.exitCode, 137);
    EXPECT_FALSE(full.error);          // blank
    EXPECT_FALSE(full.startedAt);      // year 1
    ASSERT_TRUE(full.finishedAt);      // nine-digit fraction, cut to milliseconds
    EXPECT_EQ(full.finishedAt->toMSecsSinceEpoch() % 1000, 123);
    EXPECT_EQ(full.health, u"unhealthy"_s);
    // The last entry of the health log counts, so `old` is ignored and ` ok \n` becomes `ok`.
    EXPECT_EQ(full.healthOutput, u"ok"_s);
    EXPECT_EQ(full.failingStreak, 3);
    EXPECT_EQ(full.restartCount, 2);
    EXPECT_TRUE(full.tty);
    EXPECT_EQ(full.memoryLimit, 536870912.0);
    // 80/tcp shows the published 49153 instead of the empty configured port, and its IPv4 and IPv6
    // wildcard bindings fold into one entry without an address. 443/tcp has no published entry, so
    // its configured binding is used and keeps its specific address. 53/udp is bound to nothing
    // and is left out.
    EXPECT_EQ(full.ports, (QStringList{u"127.0.0.1:8443->443/tcp"_s, u"49153->80/tcp"_s}));

    // Missing required keys, wrong types and a fraction for an integer fail whole.
    for (const QByteArray &bad : {QByteArray(R"({"Name":"/a","State":{"Status":"x"}})"),
                                 QByteArray(R"({"Id":"a","Name":"/a"})"),
                                 QByteArray(R"({"Id":"a","Name":"/a","State":{"Status":"x","ExitCode":1.5}})"),
                                 QByteArray(R"({"Id":"a","Name":"/a","State":{"Status":"x"},"RestartCount":"2"})"),
                                 QByteArray("[]"), QByteArray("not json")})
        EXPECT_ANY_THROW(DockerContainer::fromInspect(bad)) << bad.constData();
}

TEST(DockerRecords, StatsAndVersion)
{
    struct Case {
        QByteArray json;
        double memory;
        double cpu;
    };
    // Memory is usage less the inactive file cache: 100 - 30 = 70. An inactive value of 150 would
    // give -50, so the usage of 100 is kept as it is. In the third case `total_inactive_file` is
    // subtracted and `cache` is not, or the result would be 50. The CPU percentage is the
    // container's delta over the system's, times the CPUs, times 100: (300 - 100) / (2000 - 1000)
    // * 4 * 100 = 80.
    const Case cases[] = {
        {R"({"memory_stats":{"usage":100,"limit":1000,"stats":{"inactive_file":30}}})", 70, 0},
        {R"({"memory_stats":{"usage":100,"stats":{"inactive_file":150}}})", 100, 0},
        {R"({"memory_stats":{"usage":100,"stats":{"total_inactive_file":30,"cache":50}}})", 70, 0},
        {R"({})", 0, 0},
        // No online_cpus: four per-CPU entries multiply the ratio by 4.
        {R"({"cpu_stats":{"cpu_usage":{"total_usage":300,"percpu_usage":[1,2,3,4]},"system_cpu_usage":2000},
             "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 0, 80},
        // A system delta of 0: no division.
        {R"({"cpu_stats":{"cpu_usage":{"total_usage":300},"system_cpu_usage":1000,"online_cpus":2},
             "precpu_stats":{"cpu_usage":{"total_usage":100},"system_cpu_usage":1000}})", 0, 0},
    };
    for (const Case &c : cases) {
        const DockerStats stats = DockerStats::fromData(c.json);
        EXPECT_EQ(stats.memory, c.memory) << c.json.constData();
        // The CPU value comes out of a division, so it is compared with a tolerance of a few units
        // in the last place. The memory values are whole numbers and can be compared exactly.
        EXPECT_DOUBLE_EQ(stats.cpu, c.cpu) << c.json.constData();
    }
    EXPECT_EQ(DockerVersion::fromData(R"({"Version":"27.0"})"), (DockerVersion{std::nullopt, u"27.0"_s}));
    // The bracketed build number is cut off together with the space before it. The raw string
    // needs its own delimiter `j`, because the JSON contains a bracket followed by a quote, which
    // would end a plain one.
    EXPECT_EQ(DockerVersion::fromData(R"j({"Version":"4.3.1","Platform":{"Name":"Engine 4.30.0 (149282)"}})j").platform,
              u"Engine 4.30.0"_s);
    // Nothing is left once the bracket is cut, and the platform is then unset instead of an empty
    // string.
    EXPECT_EQ(DockerVersion::fromData(R"j({"Version":"1","Platform":{"Name":"(only a note)"}})j").platform, std::nullopt);
    // The version is required and the platform is not, so an answer with only a platform is
    // refused.
    EXPECT_ANY_THROW(DockerVersion::fromData(R"({"Platform":{"Name":"x"}})"));
}

TEST(DockerRecords, LogFramesOfBothStreamsAndTerminals)
{
    // Two whole frames are followed by a header cut off after five of its eight bytes, which must
    // add nothing. The length 5 is given explicitly because the literal contains zero bytes and
    // would otherwise end after the first character.
    const QByteArray frames = dockerFrame(1, "a\nb", 3) + dockerFrame(2, "c\n", 2) + QByteArray("\x01\0\0\0\0", 5);
    // Payloads are joined with nothing between them: `a\nb` and `c\n` give `a\nbc\n`, as a frame
    // may end in the middle of a line.
    EXPECT_EQ(DockerLogs::text(frames, false), u"a\nbc\n"_s);
    // A header that announces 100 bytes when 10 follow gives those 10.
    EXPECT_EQ(DockerLogs::text(dockerFrame(1, "0123456789", 100), false), u"0123456789"_s);
    // Output from a terminal has no frame headers, so it is read as plain text, and its CRLF line
    // ends become LF.
    EXPECT_EQ(DockerLogs::text("a\r\nb\r\n", true), u"a\nb\n"_s);
    // The byte 0xFF never occurs in UTF-8. It turns into the replacement character while the text
    // around it survives.
    EXPECT_EQ(DockerLogs::text(dockerFrame(1, "x\xff", 2), false), u"x\uFFFD"_s);
}

// ---------------------------------------------------------------- the client

class DockerEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Without a listening socket each request below would fail for the wrong reason, so the
        // test stops here.
        ASSERT_TRUE(engine.listening());
    }
    // Has to stay declared before `engine`, whose initializer asks it for the socket path.
    // Destruction runs the other way round, so the engine goes before its folder is removed.
    QTemporaryDir temp;
    DockerEngineFixture engine{temp.filePath(u"docker.sock"_s)};
    // Holds no socket path of its own here: each call is given one, which lets a test aim the same
    // client at a different socket.
    DockerEngine client;
};

TEST_F(DockerEngineTest, ListsInspectsAndSkipsWhatWentAway)
{
    // `gone` is in the list but has no inspection answer, like a container removed between the two
    // requests. It must be skipped without failing the rest.
    engine.json(u"/containers/json?all=1"_s, R"([{"Id":"aaa","Names":["/a"]},{"Id":"gone"}])");
    engine.json(u"/containers/aaa/json"_s, dockerInspect(u"aaa"_s, u"a"_s, R"({"Status":"running"})"));
    const QList<DockerContainer> containers = client.containers(engine.path());
    ASSERT_EQ(containers.size(), 1);
    EXPECT_EQ(containers.first().name, u"a"_s);
    // Compares order as well as content: the list first, then one inspection per ID in the list's
    // order, with no second try for the missing one.
    EXPECT_EQ(engine.requests(),
              (QStringList{u"/containers/json?all=1"_s, u"/containers/aaa/json"_s, u"/containers/gone/json"_s}));
}

TEST_F(DockerEngineTest, AnEmptyListAsksNothingMoreAndBadIdsSendNothing)
{
    engine.json(u"/containers/json?all=1"_s, "[]");
    EXPECT_TRUE(client.containers(engine.path()).isEmpty());
    EXPECT_EQ(engine.requests().size(), 1);

    // An ID becomes part of a request path, where slashes and dots could lead to a different
    // endpoint. The check therefore has to come before anything is sent.
    engine.json(u"/containers/json?all=1"_s, R"([{"Id":"../../version"}])");
    try {
        client.containers(engine.path());
        FAIL() << "an id holding / was accepted";
    } catch (const DockerError &error) {
        EXPECT_EQ(error.message(), u"../../version is not a container ID."_s);
    }
    EXPECT_EQ(engine.requests().size(), 2); // only the list
    // Covers the empty string, the two dot segments, and characters that would end, split or
    // escape a path: space, question mark, percent sign, a non-ASCII letter and a line feed.
    for (const QString &id : {u""_s, u"."_s, u".."_s, u"a b"_s, u"a?b"_s, u"a%2f"_s, u"\u00E9"_s, u"a\nb"_s})
        EXPECT_THROW(DockerEngine::checked(id), DockerError) << id.toStdString();
    // Letters of both cases, digits, hyphen, underscore and dot pass, and the ID comes back
    // unchanged. A dot is refused only when the ID is nothing but `.` or `..`.
    EXPECT_EQ(DockerEngine::checked(u"Ab-_.9"_s), u"Ab-_.9"_s);

    // Valid JSON of the wrong shape. It has to surface as a DockerError that names the request,
    // not as an empty list, which would look like an engine without containers.
    engine.json(u"/containers/json?all=1"_s, R"({"not":"a list"})");
    try {
        client.containers(engine.path());
        FAIL();
    } catch (const DockerError &error) {
        EXPECT_EQ(error.message(), u"Docker's answer to /containers/json?all=1 could not be read."_s);
    }
}

TEST_F(DockerEngineTest, EngineErrorsCarryTheirMessage)
{
    struct Case {
        QByteArray answer;
        QString message;
    };
    // The text after the status is the JSON `message` if there is one, otherwise the body itself,
    // which may be empty. A 404 is different: the engine's own `no` is replaced by the path that
    // was asked for.
    const Case cases[] = {
        {DockerEngineFixture::http(500, R"({"message":"boom"})"), u"Docker answered HTTP 500: boom"_s},
        {DockerEngineFixture::http(500, "plain trouble", "text/plain"), u"Docker answered HTTP 500: plain trouble"_s},
        {DockerEngineFixture::http(503, ""), u"Docker answered HTTP 503: "_s},
        {DockerEngineFixture::http(404, R"({"message":"no"})"), u"Docker answered HTTP 404: Nothing at /version"_s},
    };
    for (const Case &c : cases) {
        engine.answer(u"/version"_s, {c.answer});
        try {
            client.version(engine.path());
            // ADD_FAILURE lets the loop go on to the other cases, where FAIL would return from the
            // test at the first one.
            ADD_FAILURE() << "no failure for " << c.message.toStdString();
        } catch (const DockerError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    engine.json(u"/version"_s, R"({"Version":"27.0","Platform":{"Name":"Docker Engine - Community"}})", 204);
    EXPECT_EQ(client.version(engine.path()).engine, u"27.0"_s); // any 2xx
    // Logs of a container that went away are empty; a 404 inspection is none.
    DockerContainer gone;
    // Only the ID is set, as that is what the request path is built from. Nothing is scripted for
    // it, so both calls below meet a missing container.
    gone.id = u"gone"_s;
    EXPECT_EQ(client.logs(gone, engine.path()), QString());
    EXPECT_EQ(client.container(u"gone"_s, engine.path()), std::nullopt);
}

TEST_F(DockerEngineTest, StaleSocketsAndNonHTTPAnswersFailAsTheTransportSays)
{
    // A socket file nobody listens on any more.
    const QString stale = temp.filePath(u"stale.sock"_s);
    {
        // The inner scope ends the listener before the call below but leaves its socket file
        // behind. Connecting to such a file is refused, whereas a missing file would be a
        // different system error.
        DockerEngineFixture gone(stale);
        ASSERT_TRUE(gone.listening());
    }
    try {
        client.version(stale);
        FAIL();
    } catch (const UnixSocketError &error) {
        EXPECT_EQ(error.kind(), UnixSocketError::Kind::refused);
    }
    // The bytes arrive without trouble but do not begin with an HTTP status line, so the transport
    // rejects them before any JSON is read.
    engine.answer(u"/version"_s, {"SSH-2.0-OpenSSH\r\n"});
    EXPECT_THROW(client.version(engine.path()), UnixSocketError);
    // The body alone is as long as the limit, and the status line and headers come on top of it.
    engine.answer(u"/version"_s, {DockerEngineFixture::http(200, QByteArray(DockerEngine::answerLimit, 'x'))});
    try {
        client.version(engine.path());
        FAIL();
    } catch (const UnixSocketError &error) {
        EXPECT_EQ(error.kind(), UnixSocketError::Kind::tooLarge);
    }
}

TEST_F(DockerEngineTest, ATricklingServerIsCutAtTheWholeExchangesDeadline)
{
    // A byte every 100 ms: each read is quick, the exchange is not.
    engine.answer(u"/slow"_s, {DockerEngineFixture::http(200, QByteArray(200, 'x')), DockerEngineFixture::Answer::Way::trickle});
    // Half a second for the whole exchange, and a limit of 1 << 20 = 1,048,576 bytes, far above
    // the 200-byte body, so that only time can end the request.
    const UnixSocketHTTP http{engine.path(), 0.5, 1 << 20};
    QElapsedTimer timer;
    timer.start();
    try {
        http.get(u"/slow"_s);
        FAIL() << "a trickle of 20 s was waited for";
    } catch (const UnixSocketError &error) {
        EXPECT_EQ(error.kind(), UnixSocketError::Kind::timedOut);
    }
    // A timeout that started afresh with each byte would never fire, as 100 ms is below 500 ms,
    // and the 200 bytes would take 20 s. The bound of 2 s leaves a slow machine room above the 0.5
    // s deadline and is still far below 20 s.
    EXPECT_LT(timer.elapsed(), 2000);

    // The opposite case: no byte arrives at all, so the deadline has to end a single wait instead
    // of a series of quick reads.
    engine.answer(u"/stall"_s, {{}, DockerEngineFixture::Answer::Way::stall});
    // Without the restart, the time spent on the trickle would count against the second bound.
    timer.restart();
    EXPECT_THROW(http.get(u"/stall"_s), UnixSocketError);
    EXPECT_LT(timer.elapsed(), 2000);
}

// ---------------------------------------------------------------- query and rows

TEST(DockerQueryTest, BodiesParseOrAreRefusedWithTheirSentence)
{
    struct Case {
        QString kind;
        QString body;
        QString problem; // empty: parses
    };
    const QString down = u"docker.down"_s;
    const QString usage = u"docker.usage"_s;
    // The edges are tested from both sides: a share of 0% or 101% is refused and 100% passes, and
    // CPU passes at 10000% but not at 10001%. A usage monitor needs at least one limit, and a down
    // monitor accepts none. With two bad limits the memory one is reported. Filter names ignore
    // case, and `name:` may be repeated while `memory:` may not.
    const Case cases[] = {
        {down, u""_s, {}},
        {usage, u""_s,
         u"Say what is too much: memory:2GB, memory:90% (of the container's limit, or of Docker's memory when it has none) or cpu:80%."_s},
        {down, u"web"_s,
         u"\"web\" is not a filter: write key:value, like name:acme-*. Use name:, project:, image:, memory: or cpu:."_s},
        {down, u"size:1"_s, u"Unknown filter \"size:\". Use name:, project:, image:, memory: or cpu:."_s},
        {usage, u"memory:2GB memory:3GB"_s, u"memory: is given twice; give it once."_s},
        {usage, u"memory:0%"_s,
         u"memory:0% is not a share of the limit: write one above 0% and up to 100%, like memory:90%."_s},
        {usage, u"memory:101%"_s,
         u"memory:101% is not a share of the limit: write one above 0% and up to 100%, like memory:90%."_s},
        {usage, u"memory:2"_s,
         u"memory:2 is not an amount: write it in GB or MB, like memory:2GB or memory:512MB, or as a share, like memory:90%."_s},
        {usage, u"memory:abc cpu:xyz"_s,
         u"memory:abc is not an amount: write it in GB or MB, like memory:2GB or memory:512MB, or as a share, like memory:90%."_s},
        {usage, u"cpu:10001%"_s, u"cpu:10001% is not a percent of one core: write one like cpu:80%, or cpu:200% for two cores."_s},
        {usage, u"cpu:10000% memory:100%"_s, {}},
        {down, u"memory:2GB"_s, u"memory: and cpu: are for Containers over a limit."_s},
        {u"docker.status"_s, u"name:a"_s, u"This version does not know the monitor type docker.status."_s},
        {down, u"NAME:Web name:b"_s, {}},
    };
    for (const Case &c : cases) {
        try {
            DockerQuery::parse(c.body, c.kind);
            // Reaching this line means the body parsed, which is wrong if a sentence was expected.
            // The reverse is caught below, where the message of an unexpected error differs from
            // the empty string.
            EXPECT_TRUE(c.problem.isEmpty()) << c.body.toStdString();
        } catch (const DockerError &error) {
            EXPECT_EQ(error.message(), c.problem) << c.body.toStdString();
        }
    }
    // 1.5g is 1.5 * 1024 * 1024 * 1024 = 1,610,612,736 bytes, and a CPU limit without a percent
    // sign is read as a percentage all the same.
    const QList<DockerLimit> limits = DockerQuery::parse(u"memory:1.5g cpu:200"_s, usage).limits();
    EXPECT_EQ(limits, (QList<DockerLimit>{{DockerLimit::Kind::memory, 1610612736.0}, {DockerLimit::Kind::cpu, 200}}));
}

TEST(DockerQueryTest, PatternsImagesScopeAndTheFormRecord)
{
    DockerContainer c;
    c.name = u"api-1"_s;
    c.image = u"docker.io/library/postgres:16"_s;
    // Matching ignores case, and `*` stands for the rest of the name, so `API*` takes in `api-1`.
    EXPECT_TRUE(DockerQuery::parse(u"name:API*"_s, u"docker.down"_s).watches(c));
    EXPECT_FALSE(DockerQuery::parse(u"name:a?c"_s, u"docker.down"_s).watches(c));
    // A short image name is enough: the registry, the `library` folder and the tag of the
    // container's image need not be written in the filter.
    EXPECT_TRUE(DockerQuery::parse(u"image:postgres"_s, u"docker.down"_s).watches(c));
    EXPECT_FALSE(DockerQuery::parse(u"project:*"_s, u"docker.down"_s).watches(c)); // no Compose project
    // One `*` already lets every name through, so the whole name list is dropped, `web` included.
    EXPECT_TRUE(DockerQuery::parse(u"name:web name:*"_s, u"docker.down"_s).names.isEmpty());
    // The three forms are the image as written, without its tag, and its last path part. The colon
    // here belongs to the registry's port and not to a tag, so the first two forms are equal.
    EXPECT_EQ(DockerQuery::imageNames(u"localhost:5000/app"_s),
              (QStringList{u"localhost:5000/app"_s, u"localhost:5000/app"_s, u"app"_s}));
    EXPECT_EQ(DockerQuery::imageNames(u"postgres@sha256:00"_s).last(), u"postgres"_s);
    // Values of one filter are joined by commas, and different filters by a middle dot.
    EXPECT_EQ(DockerQuery::parse(u"project:shop project:blog image:redis*"_s, u"docker.down"_s).scope(),
              u"project shop, blog \u00B7 image redis*"_s);
    EXPECT_EQ(DockerQuery().scope(), u"Every container"_s);
    DockerQuery form;
    // An empty form still writes a filter, and parsing `name:*` gives an empty name list again, so
    // the form survives the round trip.
    EXPECT_EQ(form.query(), u"name:*"_s);
    form.names = {u"web app"_s};
    form.memory = u"  "_s;
    // A space separates filters in the text, so one inside a name is removed. Left in, `app` would
    // be read as a filter of its own.
    EXPECT_EQ(form.query(), u"name:webapp"_s);
    EXPECT_TRUE(form.limits().isEmpty());
    // Text that parse() would refuse with an error yields no form here, without throwing.
    EXPECT_EQ(DockerQuery::fromQuery(u"web"_s), std::nullopt);
}

// Gives a container with no problem flags, which tests then change field by field. The ID has 16
// characters so that the shortening to 12 in the rows shows.
DockerContainer dockerContainer(const QString &status, qint64 exitCode = 0)
{
    DockerContainer c;
    c.id = u"0123456789abcdef"_s;
    c.name = u"web"_s;
    c.image = u"nginx"_s;
    c.status = status;
    c.exitCode = exitCode;
    return c;
}

TEST(DockerRowsTest, ProblemsByTheirRules)
{
    // A fixed time makes the edge cases below exact, whatever the time of the run.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    struct Case {
        DockerContainer c;
        std::optional<DockerProblem> problem;
        QString detail;
    };
    // Exit code 137 is 128 + 9, a process ended by SIGKILL. Code and flag both fit, and the memory
    // verdict must win over a plain crash. The limit of 536,870,912 bytes is 512 * 1024 * 1024,
    // shown as 512 MB.
    DockerContainer oom = dockerContainer(u"exited"_s, 137);
    oom.oomKilled = true;
    oom.memoryLimit = 536870912;
    DockerContainer restarted = dockerContainer(u"running"_s, 1);
    restarted.restartCount = 2;
    // 599 seconds after its last start a restarted container still counts as restarting. The copy
    // below, at exactly 600, no longer does.
    restarted.startedAt = now.addSecs(-599);
    DockerContainer settled = restarted;
    settled.startedAt = now.addSecs(-600);
    DockerContainer unhealthy = dockerContainer(u"running"_s);
    unhealthy.health = u"unhealthy"_s;
    // Only the last line of the health output is expected as the detail, not the `ok` above it.
    unhealthy.healthOutput = u"ok\nconnection refused"_s;
    DockerContainer silent = unhealthy;
    // Without any output the detail falls back to the number of failed checks in a row.
    silent.healthOutput.reset();
    silent.failingStreak = 3;
    DockerContainer dead = dockerContainer(u"dead"_s, 128);
    dead.error = u"Error response from daemon: driver failed programming external connectivity on endpoint web: "
                 u"Bind for 0.0.0.0:8080 failed: port is already allocated"_s;
    // The exit code is 0 and the container never ran, so the error text is what tells a failed
    // start from a container merely created.
    DockerContainer created = dockerContainer(u"created"_s, 0);
    created.error = u"failed to create task for container: failed to create shim task: OCI runtime create failed: "
                    u"runc create failed: unable to start container process: exec: nope: executable file not found "
                    u"in $PATH: unknown"_s;
    DockerContainer flapping = dockerContainer(u"exited"_s, 0);
    // The flag decides even though the container has exited with 0. Its detail then leaves out the
    // last exit, which appears only in the case that exited with 1.
    flapping.isRestarting = true;
    // Codes 130 and 143 are 128 + 2 and 128 + 15, SIGINT and SIGTERM. These are the usual ways to
    // stop a process, so they are no problem, whereas exit code 1 is a crash.
    const Case cases[] = {
        {dockerContainer(u"exited"_s, 0), std::nullopt, {}},
        {dockerContainer(u"exited"_s, 130), std::nullopt, {}},
        {dockerContainer(u"exited"_s, 143), std::nullopt, {}},
        {dockerContainer(u"exited"_s, 1), DockerProblem::crashed, u"exit 1"_s},
        {oom, DockerProblem::outOfMemory, u"over its 512 MB limit"_s},
        {restarted, DockerProblem::restarting, u"restarted 2 times, last exit 1"_s},
        {settled, std::nullopt, {}},
        {unhealthy, DockerProblem::unhealthy, u"connection refused"_s},
        {silent, DockerProblem::unhealthy, u"failed 3 health checks in a row"_s},
        {dead, DockerProblem::dead, u"Bind for 0.0.0.0:8080 failed: port is already allocated"_s},
        {created, DockerProblem::failedToStart, u"executable file not found in $PATH: unknown"_s},
        {flapping, DockerProblem::restarting, u"restarted 0 times"_s},
        {dockerContainer(u"paused"_s), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const std::optional<DockerProblem> problem = DockerProblems::of(c.c, now);
        EXPECT_EQ(problem, c.problem) << c.c.status.toStdString() << " " << c.detail.toStdString();
        // Both must hold a value before the detail is read, since dereferencing an empty optional
        // is undefined. A mismatch between them has already been reported above.
        if (problem && c.problem) {
            EXPECT_EQ(DockerProblems::detail(*problem, c.c), c.detail);
        }
    }
    // The leading part is dropped, but the tail keeps its own colons, so the result is not simply
    // what follows the last one.
    EXPECT_EQ(DockerProblems::cause(u"a b c: x: y: z"_s), u"x: y: z"_s);
    EXPECT_EQ(DockerProblems::cause(u"no colon here"_s), u"no colon here"_s);
}

TEST(DockerRowsTest, DownRowsKeepNoControlBytesAndCapTheirLogs)
{
    DockerContainer crashed = dockerContainer(u"exited"_s, 1);
    crashed.finishedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    crashed.ports = {u"8080->80/tcp"_s};
    // Mixes blank lines, escape sequences, a bell, a CRLF and U+009B, the one-character form of an
    // escape introducer. Control characters go but the printable rest of a sequence stays, so ESC
    // followed by `[31m` leaves `[31m`. CRLF becomes LF, and the blank lines at both ends
    // disappear.
    const QString hostile = u"\n\nline\x1b[31m red\x1b]0;title\x07\r\nnext\u009b\n"_s;
    // The second container exited with 0 and has no problem, so it gets no row.
    ResultSet rows = DockerRows::down({crashed, dockerContainer(u"exited"_s, 0)}, QDateTime::currentDateTimeUtc(),
                                      [&](const DockerContainer &) { return std::optional<QString>(hostile); });
    ASSERT_EQ(rows.rows.size(), 1);
    const ResultRow row = rows.rows.at(0);
    EXPECT_EQ(row.at(0), u"web"_s);
    EXPECT_EQ(row.at(1), u"crashed"_s);
    // The ID is cut to its first 12 characters.
    EXPECT_EQ(row.at(3), u"0123456789ab"_s);
    EXPECT_EQ(row.at(6), u"1"_s);
    // Times are stored as text holding the seconds since 1970.
    EXPECT_EQ(row.at(8), u"1700000000"_s);
    EXPECT_EQ(row.at(9), u"8080->80/tcp"_s);
    EXPECT_EQ(row.at(10), u"line[31m red]0;title\nnext"_s);

    // 10,000 lines of 17 bytes make 170,000 bytes. Lines that are all alike make it easy to see
    // whether the cut fell inside one.
    const QString flood = QString(u"0123456789abcdef\n"_s).repeated(10'000);
    rows = DockerRows::down({crashed}, QDateTime::currentDateTimeUtc(),
                            [&](const DockerContainer &) { return std::optional<QString>(flood); });
    const QString kept = *rows.rows.at(0).at(10);
    // Measured in UTF-8 bytes, because the cap counts bytes while QString::size() counts UTF-16
    // units.
    EXPECT_LE(kept.toUtf8().size(), DockerRows::logBytes);
    EXPECT_TRUE(kept.startsWith(u"0123456789abcdef\n"_s)); // cut at a line start
}

TEST(DockerRowsTest, UsageRowsForEachLimitPassed)
{
    DockerContainer running = dockerContainer(u"running"_s);
    // The first sample uses 2,040,109,465.6 of 2,147,483,648 bytes, which is 95%. That passes the
    // 90% share but not the 2 GB amount, and its CPU at 231.4 passes 200, so it gives two rows.
    // The second uses exactly 2 GB, has no limit to take a share of, and stays low on CPU, so it
    // gives none.
    const QList<DockerRows::Sampled> samples{
        {running, DockerStats{2040109465.6, 2147483648.0, 231.4}},
        {running, DockerStats{2147483648.0, 0, 10}},
    };
    const ResultSet rows = DockerRows::usage(
        samples, {{DockerLimit::Kind::memoryShare, 90}, {DockerLimit::Kind::memory, 2147483648.0}, {DockerLimit::Kind::cpu, 200}});
    ASSERT_EQ(rows.rows.size(), 2); // equal values never pass; a limit of 0 never passes a share
    EXPECT_EQ(rows.rows.at(0).at(1), u"memory above 90%"_s);
    EXPECT_EQ(rows.rows.at(0).at(2), u"1.9 GB of 2 GB (95%)"_s);
    EXPECT_EQ(rows.rows.at(1).at(1), u"CPU above 200%"_s);
    EXPECT_EQ(rows.rows.at(1).at(2), u"231%"_s);
    EXPECT_EQ(rows.rows.at(1).at(6), u"met"_s);
}

// ---------------------------------------------------------------- the provider

class DockerProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(engine.listening());
    }
    // Each call opens a new store on the same file, so connectors carry over from one store to the
    // next through that file. Secrets do not, as each store gets its own empty memory.
    LocalConnectorStore store() const
    {
        return LocalConnectorStore(temp.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    }
    // Home is the temporary folder, which is why the messages expected below show sockets as
    // `~/...`. The system socket names a file that is not created, and the clock stands still.
    DockerProvider provider() const
    {
        DockerSockets sockets;
        sockets.home = temp.path();
        sockets.system = temp.filePath(u"none.sock"_s);
        return DockerProvider(store(), std::make_shared<DockerEngine>(), sockets,
                              [] { return QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()); });
    }
    void addConnector(const QString &name, const QString &socket) const
    {
        QMap<QString, QString> settings;
        // An empty argument leaves the key out altogether, which means the connector uses whatever
        // discovery finds.
        if (!socket.isEmpty())
            settings.insert(u"socket"_s, socket);
        store().add(StoredConnector{u"docker"_s, name, settings, false, std::nullopt}, std::nullopt);
    }
    // The connection stays unset; a test that needs a connector by name fills it in afterwards.
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.id = u"docker.sql"_s;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // Scripts 20 running containers that each use 3 GB of an 8 GB limit, so that all of those with
    // readable stats pass a 2 GB limit.
    void twentyRunning()
    {
        QByteArray list = "[";
        for (int i = 0; i < 20; ++i) {
            const QString id = u"c"_s + QString::number(i);
            // The comma goes before each entry but the first, because JSON allows none after the
            // last.
            list += (i ? "," : "") + ("{\"Id\":\"" + id.toUtf8() + "\"}");
            engine.json(u"/containers/"_s + id + u"/json"_s, dockerInspect(id, u"app-"_s + QString::number(i), R"({"Status":"running"})"));
            DockerEngineFixture::Answer stats{
                DockerEngineFixture::http(200, R"({"memory_stats":{"usage":3221225472,"limit":8589934592}})"),
                DockerEngineFixture::Answer::Way::whole, 60};
            // True for 3, 10 and 17, so three of the twenty answer with an error and 17 remain.
            if (i % 7 == 3)
                stats.bytes = DockerEngineFixture::http(500, R"({"message":"no stats"})");
            engine.answer(u"/containers/"_s + id + u"/stats?stream=false"_s, stats);
        }
        engine.json(u"/containers/json?all=1"_s, list + "]");
    }
    QTemporaryDir temp;
    DockerEngineFixture engine{temp.filePath(u"engine.sock"_s)};
};

TEST_F(DockerProviderTest, DownChecksReadTheEngineWithLogs)
{
    addConnector(u"docker"_s, engine.path());
    engine.json(u"/containers/json?all=1"_s, R"([{"Id":"aaa"},{"Id":"bbb"}])");
    engine.json(u"/containers/aaa/json"_s,
                dockerInspect(u"aaa"_s, u"api"_s, R"({"Status":"exited","ExitCode":1,"FinishedAt":"2026-12-17T10:00:00Z"})",
                        R"(,"Config":{"Labels":{"com.docker.compose.project":"shop"}})"));
    engine.json(u"/containers/bbb/json"_s, dockerInspect(u"bbb"_s, u"db"_s, R"({"Status":"exited","ExitCode":0})"));
    // The frame is marked as stream 2, standard error, and announces the 12 bytes of the text with
    // its line feed.
    engine.answer(u"/containers/aaa/logs?stdout=1&stderr=1&tail=30"_s,
                  {DockerEngineFixture::http(200, dockerFrame(2, "panic: boom\n", 12), "application/vnd.docker.multiplexed-stream")});
    // `api` carries the label `shop`. `db` has no Compose project, so the filter leaves it out,
    // and with exit code 0 it would not be a problem either.
    const QueryAnswer answer = provider().run(monitor(u"docker.down"_s, u"project:shop"_s), u"quenlark:docker.sql"_s);
    EXPECT_TRUE(answer.isComplete);
    ASSERT_EQ(answer.result.rows.size(), 1);
    EXPECT_EQ(answer.result.rows.at(0).at(0), u"api"_s);
    EXPECT_EQ(answer.result.rows.at(0).at(10), u"panic: boom"_s);
    // Logs are requested only for containers that end up in a row, which spares the engine a
    // request for the others.
    EXPECT_FALSE(engine.requests().contains(u"/containers/bbb/logs?stdout=1&stderr=1&tail=30"_s));
}

TEST_F(DockerProviderTest, UsageSamplesAtMostEightAtOnceAndCountsTheFailed)
{
    addConnector(u"docker"_s, engine.path());
    twentyRunning();
    const QueryAnswer answer = provider().run(monitor(u"docker.usage"_s, u"memory:2GB"_s), u"x"_s);
    // A few unreadable stats give a warning, but the answer still counts as complete, unlike that
    // of an engine which does not respond at all.
    EXPECT_TRUE(answer.isComplete);
    EXPECT_EQ(answer.result.rows.size(), 17);
    EXPECT_EQ(answer.warnings, QStringList{u"Left out 3 containers whose stats could not be read."_s});
    EXPECT_LE(engine.peakStats(), 8);
    // The lower bound matters too: sampling one container at a time would satisfy the limit of 8
    // without any overlap.
    EXPECT_GT(engine.peakStats(), 1);
}

TEST_F(DockerProviderTest, AStoppedEngineIsAnIncompleteEmptyAnswerExceptForATestRun)
{
    addConnector(u"docker"_s, temp.filePath(u"stopped.sock"_s));
    const DockerProvider p = provider();
    for (const QString &kind : {u"docker.down"_s, u"docker.usage"_s}) {
        // A usage monitor without a limit is refused when parsed, so it needs one here to get as
        // far as the socket.
        const QString body = kind == u"docker.down"_s ? QString() : u"cpu:80%"_s;
        const QueryAnswer answer = p.run(monitor(kind, body), u"quenlark:docker.sql"_s);
        EXPECT_FALSE(answer.isComplete);
        EXPECT_TRUE(answer.result.rows.isEmpty());
        // The columns are still present although nothing could be read: 11 for a down monitor and
        // 7 for usage.
        EXPECT_EQ(answer.result.columns.size(), kind == u"docker.down"_s ? 11 : 7);
        // Shown below the home folder as "~/".
        EXPECT_EQ(answer.warnings,
                  QStringList{u"Docker isn't running: nothing answers on ~/stopped.sock. Start Docker, Podman or Colima."_s});
        // The one-off tag marks a run that someone is waiting for. There the failure is thrown
        // instead of being turned into a warning.
        EXPECT_THROW(p.run(monitor(kind, body), QueryTags::oneOff()), DockerError);
    }
    EXPECT_THROW(p.test({{u"name"_s, u"x"_s}, {u"socket"_s, temp.filePath(u"stopped.sock"_s)}}), DockerError);
}

TEST_F(DockerProviderTest, ConnectorsNamesDraftsAndTests)
{
    // Created before any connector is added, yet its later calls find them, so the provider has to
    // read the stored list at each call.
    const DockerProvider p = provider();
    try {
        p.run(monitor(u"docker.down"_s, {}), u"x"_s);
        FAIL();
    } catch (const DockerError &error) {
        EXPECT_EQ(error.message(), u"No Docker connector yet. Add one in Settings \u203A Connectors."_s);
    }
    // Has no socket of its own, so it stands for the first candidate in a home without any engine,
    // Docker Desktop's path. That is the path the clash below reports.
    addConnector(u"docker"_s, {});
    addConnector(u"podman"_s, engine.path());
    WatchDefinition named = monitor(u"docker.down"_s, {});
    named.connection = u"web"_s;
    try {
        p.run(named, u"x"_s);
        FAIL();
    } catch (const DockerError &error) {
        EXPECT_EQ(error.message(), u"No Docker connector named \"web\". Available: docker, podman."_s);
    }
    // An empty socket field is the engine discovery finds, which "docker" uses already.
    EXPECT_EQ(p.problemAdding({{u"name"_s, u"second"_s}, {u"socket"_s, u"   "_s}}),
              u"~/.docker/desktop/docker.sock is already added as docker."_s);
    EXPECT_EQ(p.problemAdding({{u"name"_s, u"x"_s}, {u"socket"_s, u"relative/docker.sock"_s}}),
              u"The socket is a path on this computer, like ~/.colima/default/docker.sock or unix:///var/run/docker.sock."_s);
    // Editing a connector is judged against the others, not itself.
    EXPECT_EQ(p.problemUpdating(u"podman"_s, {{u"name"_s, u"podman"_s}, {u"socket"_s, engine.path()}}), std::nullopt);
    EXPECT_EQ(p.suggestedName({{u"socket"_s, u"~/.rd/docker.sock"_s}}), u"rancher"_s);
    EXPECT_EQ(p.suggestedName({}), u"docker"_s);

    // test() needs all three answers: the version for the engine's name, and the list with its
    // inspection for the count.
    engine.json(u"/version"_s, R"({"Version":"27.0"})");
    engine.json(u"/containers/json?all=1"_s, R"([{"Id":"aaa"}])");
    engine.json(u"/containers/aaa/json"_s, dockerInspect(u"aaa"_s, u"a"_s, R"({"Status":"running"})"));
    const ConnectorIdentity identity = p.test({{u"name"_s, u"x"_s}, {u"socket"_s, engine.path()}});
    EXPECT_EQ(identity.summary, (QStringList{u"Docker \u00B7 Engine 27.0 \u00B7 1 container"_s, u"On ~/engine.sock"_s}));
    const QList<ItemDetailFact> facts = p.context(monitor(u"docker.usage"_s, u"memory:90% cpu:150%"_s));
    ASSERT_EQ(facts.size(), 3);
    // Limits are spelled out in the words of the usage rows, joined by a comma.
    EXPECT_EQ(facts.at(1).value, u"memory above 90%, CPU above 150%"_s);
}

TEST_F(DockerProviderTest, ItemsFromSavedCellsAndLive)
{
    addConnector(u"docker"_s, engine.path());
    // Holds only some of the columns, as text under their column names, with markup characters in
    // the logs to show that they are escaped before they reach the HTML.
    const SavedFieldValues row{{u"CONTAINER"_s, u"web"_s},   {u"PROBLEM"_s, u"crashed"_s},
                               {u"DETAIL"_s, u"exit 1"_s},   {u"EXIT_CODE"_s, u"1"_s},
                               {u"ID"_s, u"0123456789ab"_s}, {u"LOGS"_s, u"a < b && c > d \"q\""_s}};
    const DockerProvider p = provider();
    const std::optional<ItemDetail> saved = p.item(row, u"docker.down"_s);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->reference, u"Docker"_s);
    EXPECT_EQ(saved->glance, QStringList{u"exit 1"_s});
    EXPECT_EQ(saved->bodyHTML, u"<pre>a &lt; b &amp;&amp; c &gt; d &quot;q&quot;</pre>"_s);
    ASSERT_FALSE(saved->facts.isEmpty());
    EXPECT_EQ(saved->facts.first().label, u"Exit code"_s); // "exit 1" is not repeated as Detail

    // Removed since: "Now" is "Removed" and the saved logs stay.
    ItemDetail live = p.detail(row, u"docker.down"_s, std::nullopt);
    EXPECT_TRUE(live.isLive);
    EXPECT_EQ(live.facts.last().value, u"Removed"_s);
    EXPECT_EQ(live.bodyHTML, saved->bodyHTML);

    // Logs over the answer limit: the item stays, with its saved logs and a word.
    engine.json(u"/containers/0123456789ab/json"_s, dockerInspect(u"0123456789ab"_s, u"web"_s, R"({"Status":"exited","ExitCode":1})"));
    // The inspection now succeeds and only the logs fail, being ten bytes over the limit before
    // any headers are counted.
    engine.answer(u"/containers/0123456789ab/logs?stdout=1&stderr=1&tail=30"_s,
                  {DockerEngineFixture::http(200, QByteArray(DockerEngine::answerLimit + 10, 'x'))});
    live = p.detail(row, u"docker.down"_s, std::nullopt);
    EXPECT_EQ(live.bodyHTML, saved->bodyHTML);
    ASSERT_GE(live.facts.size(), 2);
    // The state comes second to last because the note about the unreadable logs is added after it.
    EXPECT_EQ(live.facts.at(live.facts.size() - 2).value, u"exited (1)"_s);
    EXPECT_TRUE(live.facts.last().value.startsWith(u"Unavailable: "_s));

    // Without an ID cell there is nothing to ask the engine for, so the call fails, although the
    // name is known.
    EXPECT_THROW(p.detail({{u"CONTAINER"_s, u"web"_s}}, u"docker.down"_s, std::nullopt), DockerError);
    engine.json(u"/containers/json?all=1"_s, R"([{"Id":"0123456789ab"}])");
    // The inspection has no `Config`, so the choice shows the image's digest form, followed by the
    // state with its exit code.
    EXPECT_EQ(p.choices(ChoiceList(u"containers"_s, {}, {}), std::nullopt),
              QList<Choice>{(Choice{u"web"_s, u"web"_s, u"sha256:abc \u00B7 exited (1)"_s})});
    try {
        p.choices(ChoiceList(u"volumes"_s, {}, {}), std::nullopt);
        FAIL();
    } catch (const DockerError &error) {
        EXPECT_EQ(error.message(), u"There is no list of volumes."_s);
    }
}

} // namespace
