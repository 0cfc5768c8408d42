// Hosted-service answers: decoding a large page of issue records into typed
// records (as the REST layer does, snake_case names read as camel case),
// beside the same projection through QJsonDocument; and reading ten pages of
// a list from a loopback HTTPS server with one shared fetcher (connections
// and TLS sessions reused) and with a new fetcher per page. bench/run times
// jq projecting the same fields from the same file.
//
// Inputs come from the environment (bench/compare-rest.sh makes them):
//   QUENLARK_BENCH_REST_ISSUES  a search page of about 20,000 issues
//   QUENLARK_BENCH_REST_CERT    a certificate for api.github.com, also its own CA
//   QUENLARK_BENCH_REST_KEY     its key

#include "REST/JSONBody.h"
#include "REST/WireRecord.h"
#include "Transports/HTTP.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

// Filled both by decode() below and, field by field, by the QJsonDocument benchmark, so the two
// build the same kind of record. The optionals keep an absent value apart from an empty one, which
// --decode relies on when it prints a line.
struct Issue {
    qint64 id = 0;
    std::optional<qint64> number;
    std::optional<QString> title, state, htmlUrl, login, createdAt;
    QStringList labels;

    // Members are asked for in camel case, so this works with callers that pass
    // convertFromSnakeCase: the page's html_url is read here as htmlUrl and created_at as
    // createdAt. With the keys left as they arrive, those lookups would name keys the page does
    // not have.
    static Issue decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, u"an object");
        Issue issue;
        issue.id = r.member(u"id").integer();
        issue.number = r.member(u"number").optionalInteger();
        issue.title = r.member(u"title").optionalString();
        issue.state = r.member(u"state").optionalString();
        issue.htmlUrl = r.member(u"htmlUrl").optionalString();
        // A null user leaves login absent and the issue is still kept. When there is a user, its
        // login is read with string(), not the optional form used for the other texts.
        if (const JsonReader user = r.member(u"user"); !user.isNull())
            issue.login = user.member(u"login").string();
        if (const JsonReader labels = r.member(u"labels"); !labels.isNull()) {
            labels.requireKind(JSONValue::Kind::array, u"an array");
            for (qsizetype i = 0; i < labels.size(); ++i) {
                // A label without a name is skipped, so labels can be shorter than the array:
                // three entries with one nameless give two strings. Null labels leave the list
                // empty.
                if (auto name = labels.element(i).member(u"name").optionalString())
                    issue.labels.append(*name);
            }
        }
        issue.createdAt = r.member(u"createdAt").optionalString();
        return issue;
    }
};

// The decoding benchmarks compare totalCount with the number of items, so the input has to hold
// every issue it counts: a total of 20,000 beside 100 items is refused.
struct Page {
    qint64 totalCount = 0;
    QList<Issue> items;
    static Page decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, u"an object");
        // The values are matched to the members by position, so their order has to follow the
        // declarations above.
        return {r.member(u"totalCount").integer(), r.member(u"items").decodeList<Issue>()};
    }
};

// The same projection as a declared record, by GitHub's own keys.
struct DeclaredIssue {
    struct Label {
        std::optional<QString> name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Label::name)); }
    };
    struct User {
        QString login;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"login", &User::login)); }
    };
    qint64 id = 0;
    std::optional<qint64> number;
    std::optional<QString> title, state, htmlUrl;
    std::optional<User> user;
    // Unlike Issue, which flattens labels to their names, this can hold a label that has no name,
    // and can tell a missing list from an empty one.
    std::optional<QList<Label>> labels;
    std::optional<QString> createdAt;

    // Each entry pairs a key with the member it fills. The keys stay in snake case although the
    // benchmark passes convertFromSnakeCase, while Issue::decode asks for camel case under the
    // same setting; do not copy spellings from one to the other.
    static constexpr auto wire()
    {
        using I = DeclaredIssue;
        return Wire::fields(Wire::field(u"id", &I::id), Wire::field(u"number", &I::number),
                            Wire::field(u"title", &I::title), Wire::field(u"state", &I::state),
                            Wire::field(u"html_url", &I::htmlUrl), Wire::field(u"user", &I::user),
                            Wire::field(u"labels", &I::labels), Wire::field(u"created_at", &I::createdAt));
    }
};

struct DeclaredPage {
    qint64 totalCount = 0;
    QList<DeclaredIssue> items;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"total_count", &DeclaredPage::totalCount),
                            Wire::field(u"items", &DeclaredPage::items));
    }
    // Has the same signature as Page::decode, so the benchmark can call JSONBody::decode the same
    // way for both records; the work is left to the list in wire().
    static DeclaredPage decode(const JsonReader &r) { return Wire::decode<DeclaredPage>(r); }
};

// Called before the timed loop, so reading the file is not measured. On failure the state is
// marked with an error and the callers' loops then run no iteration, which is why they do not test
// for an empty result.
QByteArray input(benchmark::State &state)
{
    const char *path = std::getenv("QUENLARK_BENCH_REST_ISSUES");
    QFile file(QString::fromLocal8Bit(path ? path : ""));
    if (!path || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("set QUENLARK_BENCH_REST_ISSUES to a search page (bench/compare-rest.sh does)");
        return {};
    }
    return file.readAll();
}

void DecodeIssuePage(benchmark::State &state)
{
    const QByteArray bytes = input(state);
    for (auto _ : state) {
        const Page page = JSONBody::decode<Page>(bytes, QStringLiteral("GitHub"), JSONKeyDecoding::convertFromSnakeCase);
        // The count alone is not enough: a total of 0 with no items would agree with itself and
        // time almost nothing, so an empty page is refused as well.
        if (page.items.size() != page.totalCount || page.items.isEmpty())
            state.SkipWithError("the page did not decode into its issues");
        benchmark::DoNotOptimize(page.items.size());
    }
    // Turns the time into a throughput: 5 iterations over a page of 20,000,000 bytes count as
    // 100,000,000 bytes.
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// Input, key decoding and checks match DecodeIssuePage, so the difference between the two times
// comes from how the records are described and built.
void DecodeIssuePageDeclared(benchmark::State &state)
{
    const QByteArray bytes = input(state);
    for (auto _ : state) {
        const DeclaredPage page =
            JSONBody::decode<DeclaredPage>(bytes, QStringLiteral("GitHub"), JSONKeyDecoding::convertFromSnakeCase);
        if (page.items.size() != page.totalCount || page.items.isEmpty())
            state.SkipWithError("the page did not decode into its issues");
        benchmark::DoNotOptimize(page.items.size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void DecodeIssuePageQJsonDocument(benchmark::State &state)
{
    const QByteArray bytes = input(state);
    for (auto _ : state) {
        // QJsonDocument does no key conversion, so the lookups below use the snake-case names as
        // they stand in the page.
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        Page page;
        page.totalCount = root.value(QLatin1String("total_count")).toInteger();
        const QJsonArray items = root.value(QLatin1String("items")).toArray();
        page.items.reserve(items.size());
        for (const QJsonValue &value : items) {
            const QJsonObject o = value.toObject();
            Issue issue;
            issue.id = o.value(QLatin1String("id")).toInteger();
            // toInteger() and toString() give a default for a missing value, so the optionals are
            // set here in every case: a missing number becomes 0, where Issue::decode leaves it
            // absent.
            issue.number = o.value(QLatin1String("number")).toInteger();
            issue.title = o.value(QLatin1String("title")).toString();
            issue.state = o.value(QLatin1String("state")).toString();
            issue.htmlUrl = o.value(QLatin1String("html_url")).toString();
            // toObject() on a null user gives an empty object, so the chain needs no test of its
            // own and ends in an empty login.
            issue.login = o.value(QLatin1String("user")).toObject().value(QLatin1String("login")).toString();
            for (const QJsonValue &label : o.value(QLatin1String("labels")).toArray())
                issue.labels.append(label.toObject().value(QLatin1String("name")).toString());
            issue.createdAt = o.value(QLatin1String("created_at")).toString();
            page.items.append(std::move(issue));
        }
        benchmark::DoNotOptimize(page.items.size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// A loopback HTTPS server answering ten linked pages of 100 small records.
class PagedServer {
public:
    PagedServer(const char *cert, const char *key) : m_server(cert, key)
    {
        // Without it the server's small answers wait on the client's delayed
        // acknowledgement (about 40 ms a page), which hides what the client does.
        m_server.set_tcp_nodelay(true);
        std::string records = "[";
        for (int i = 0; i < 100; ++i)
            records += (i ? "," : "") + std::string(R"({"full_name":"acme/repo)") + std::to_string(i)
                       + R"(","private":false})";
        records += "]";
        // The handler keeps its own copy of records, because the local is gone once the
        // constructor returns. A request without a page counts as page 1. Page 9 links to page 10,
        // and page 10 carries no Link, which ends the list.
        m_server.Get("/user/repos", [records](const httplib::Request &req, httplib::Response &res) {
            const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
            if (page < 10)
                res.set_header("Link", "<https://api.github.com/user/repos?page=" + std::to_string(page + 1)
                                           + ">; rel=\"next\"");
            res.set_content(records, "application/json");
        });
        // Binding comes before the thread starts, so the port the system picked is known to port()
        // without any exchange between threads.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Listening blocks until the server is stopped, hence its own thread. The lambda holds
        // this, so the object must stay where it is while the thread runs.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until the server is running, so that the first request finds a listener and the
        // destructor's stop() meets a server that has started.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~PagedServer()
    {
        // The order matters: the thread returns from listening once the server is stopped, so
        // joining first would wait forever. Without the join, destroying a running std::thread
        // would end the process.
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

void readTenPages(benchmark::State &state, bool reuse)
{
    const char *cert = std::getenv("QUENLARK_BENCH_REST_CERT");
    const char *key = std::getenv("QUENLARK_BENCH_REST_KEY");
    if (!cert || !key) {
        state.SkipWithError("set QUENLARK_BENCH_REST_CERT and _KEY (bench/compare-rest.sh does)");
        return;
    }
    // Started outside the timed loop. It is declared before the shared fetcher and so destroyed
    // after it, which means that fetcher is gone before the server stops.
    PagedServer server(cert, key);
    const HTTPRouting routing{QString::fromLocal8Bit(cert),
                              {QStringLiteral("api.github.com:443:127.0.0.1:") + QString::number(server.port())}};
    // Lives across all iterations, so with reuse the connections opened in the first one can serve
    // the later ones too.
    auto shared = std::make_shared<URLSessionFetcher>(10, routing);
    for (auto _ : state) {
        QUrl url(QStringLiteral("https://api.github.com/user/repos?page=1"));
        for (int page = 1; page <= 10; ++page) {
            // Without reuse, each page makes and drops its own fetcher inside the timed loop, so
            // ten of them are paid for per iteration.
            auto fetcher = reuse ? shared : std::make_shared<URLSessionFetcher>(10, routing);
            const HTTPReply reply = fetcher->get(url, {{QStringLiteral("Accept"), QStringLiteral("application/json")}});
            benchmark::DoNotOptimize(reply.body.size());
            // The next address is counted up here rather than taken from the Link header. After
            // page 10 it names page 11, which is not fetched: the loop ends and the next iteration
            // starts again from page 1.
            url = QUrl(QStringLiteral("https://api.github.com/user/repos?page=") + QString::number(page + 1));
        }
    }
}

void TenPagesReusingConnections(benchmark::State &state) { readTenPages(state, true); }
void TenPagesNewConnectionEach(benchmark::State &state) { readTenPages(state, false); }

} // namespace

BENCHMARK(DecodeIssuePage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeIssuePageDeclared)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeIssuePageQJsonDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(TenPagesReusingConnections)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(TenPagesNewConnectionEach)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// `RESTBench --decode FILE` decodes the page as a whole process, for the
// comparison with jq's projection: the page read from its file, decoded into
// records, and each record written out as one JSON line of the same fields.
int main(int argc, char **argv)
{
    // Tested before the benchmark library sees the arguments, since it would report --decode as
    // unrecognized. Any other number of arguments falls through to the library.
    if (argc == 3 && std::string_view(argv[1]) == "--decode") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "RESTBench: cannot read %s\n", argv[2]);
            return 1;
        }
        const Page page =
            JSONBody::decode<Page>(file.readAll(), QStringLiteral("GitHub"), JSONKeyDecoding::convertFromSnakeCase);
        const auto text = [](const std::optional<QString> &value) {
            return value ? JSONValue::fromString(*value) : JSONValue();
        };
        // Collected in memory and written with one call at the end, so the output costs little
        // beside the decoding.
        QByteArray out;
        for (const Issue &issue : page.items) {
            JSONValue::Array labels;
            for (const QString &label : issue.labels)
                labels.append(JSONValue::fromString(label));
            JSONObject line;
            // The keys are written in snake case again, and login is lifted out of user to the top
            // level of the line.
            line.insert(QStringLiteral("id"), JSONValue::fromInteger(issue.id));
            line.insert(QStringLiteral("number"), issue.number ? JSONValue::fromInteger(*issue.number) : JSONValue());
            line.insert(QStringLiteral("title"), text(issue.title));
            line.insert(QStringLiteral("state"), text(issue.state));
            line.insert(QStringLiteral("html_url"), text(issue.htmlUrl));
            line.insert(QStringLiteral("login"), text(issue.login));
            line.insert(QStringLiteral("labels"), JSONValue::fromArray(std::move(labels)));
            line.insert(QStringLiteral("created_at"), text(issue.createdAt));
            // The compact form puts no line breaks between members, so each record stays on one
            // line.
            out += JSONValue::fromObject(std::move(line)).data(JSONFormat::compact);
            out += '\n';
        }
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // An argument left over after Initialize stops the run before any benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
