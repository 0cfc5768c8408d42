#include "FakeSnowflake.h"

#include "Transports/HTTP.h"
#include "Support/JSONValue.h"

#include <cctype>
#include <stdexcept>

namespace SnowflakeTest {

namespace {

// Lets the JSON writer add the quotes and the escapes, so messages and cell values may hold any
// text.
std::string quoted(const std::string &text)
{
    return JSONValue::fromString(QString::fromStdString(text)).data().toStdString();
}

// Writes each cell as a JSON string, numbers included, and a missing one as a bare null: a row of
// "1" and nothing becomes [["1",null]].
std::string rowsJSON(const std::vector<std::vector<std::optional<std::string>>> &rows)
{
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        out += i ? ",[" : "[";
        for (size_t j = 0; j < rows[i].size(); ++j) {
            if (j)
                out += ',';
            out += rows[i][j] ? quoted(*rows[i][j]) : "null";
        }
        out += ']';
    }
    return out + "]";
}

Reply json(int status, std::string body)
{
    return Reply{status, std::move(body), {}};
}

// Checks the 8-4-4-4-12 layout by position, with hyphens at 8, 13, 18 and 23 and hex digits
// elsewhere. Version and variant digits are not looked at.
bool isUUID(const std::string &text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            // The cast above matters, as isxdigit is undefined for a negative char.
            return false;
        }
    }
    return true;
}

// What the service says about a body it cannot take, or nothing.
std::optional<std::string> bodyProblem(const std::string &body)
{
    // The first problem found is the one reported, so a body with several faults names just one of
    // them.
    const auto value = JSONValue::parse(QByteArray::fromStdString(body));
    if (!value || !value->isObject())
        return "Unable to parse JSON request body.";
    const JSONObject &object = value->objectValue();
    const JSONValue *statement = object.find(u"statement");
    if (!statement || !statement->isString() || statement->stringValue().isEmpty())
        return "statement is required.";
    const JSONValue *timeout = object.find(u"timeout");
    if (!timeout || !timeout->isNumber())
        return "timeout must be a number.";
    // Strict about names: a field outside this list is refused, so a misspelt or added one shows
    // up as a 400 instead of being ignored.
    for (const JSONMember &member : object) {
        const QString &name = member.name;
        if (name == u"statement" || name == u"timeout")
            continue;
        if (name == u"warehouse" || name == u"role" || name == u"database" || name == u"schema") {
            if (!member.value.isString())
                return name.toStdString() + " must be a string.";
            continue;
        }
        if (name == u"parameters") {
            if (!member.value.isObject())
                return "parameters must be an object.";
            // Parameter values must be strings even when they look like numbers or booleans.
            for (const JSONMember &parameter : member.value.objectValue()) {
                if (!parameter.value.isString())
                    return "parameter values must be strings.";
            }
            continue;
        }
        return "Unknown field " + name.toStdString() + ".";
    }
    return std::nullopt;
}

} // namespace

std::string Recorded::header(const std::string &name) const
{
    // A header that was not sent and one sent empty both give an empty string.
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string resultBody(const std::vector<std::pair<std::string, std::string>> &columns,
                       const std::vector<std::vector<std::optional<std::string>>> &rows, int partitions,
                       std::optional<long long> numRows, const std::string &handle)
{
    std::string rowType;
    for (size_t i = 0; i < columns.size(); ++i) {
        rowType += i ? "," : "";
        rowType += "{\"name\":" + quoted(columns[i].first) + ",\"database\":\"ANALYTICS\",\"schema\":\"PUBLIC\","
                   "\"table\":\"ORDERS\",\"nullable\":true,\"byteLength\":16777216,\"length\":16777216,"
                   "\"scale\":null,\"precision\":null,\"collation\":null,\"type\":" + quoted(columns[i].second) + "}";
    }
    std::string partitionInfo;
    for (int i = 0; i < partitions; ++i) {
        partitionInfo += i ? "," : "";
        // The rows passed in all belong to partition 0. Later partitions announce zero rows here,
        // whatever a test serves for them through partition().
        partitionInfo += "{\"rowCount\":" + std::to_string(i == 0 ? rows.size() : 0) + ",\"uncompressedSize\":1234}";
    }
    // numRows lets a test announce a total that differs from the rows actually in the body.
    const long long announced = numRows ? *numRows : static_cast<long long>(rows.size());
    // The handle goes in without escaping, here and in runningBody, so it must not contain quotes
    // or backslashes.
    return "{\"resultSetMetaData\":{\"numRows\":" + std::to_string(announced) + ",\"format\":\"jsonv2\","
           "\"partitionInfo\":[" + partitionInfo + "],\"rowType\":[" + rowType + "]},"
           "\"data\":" + rowsJSON(rows) + ",\"code\":\"090001\",\"statementStatusUrl\":\"/api/v2/statements/" + handle
           + "?requestId=x\",\"requestId\":\"3f0b9d0e-1111-4a5b-8c9d-0123456789ab\",\"sqlState\":\"00000\","
           "\"statementHandle\":\"" + handle + "\",\"message\":\"Statement executed successfully.\","
           "\"createdOn\":1765800000000,\"stats\":{\"numRowsInserted\":0}}";
}

// A partition answer has the rows alone, without the column metadata that came with the first
// result.
std::string partitionBody(const std::vector<std::vector<std::optional<std::string>>> &rows)
{
    return "{\"data\":" + rowsJSON(rows) + "}";
}

// The answer for a statement that has not finished: a handle and status URL but no data. The HTTP
// status is up to the Reply that carries it.
std::string runningBody(const std::string &handle)
{
    return "{\"code\":\"333334\",\"message\":\"Asynchronous execution in progress. Use provided query id to perform "
           "query monitoring and management.\",\"statementHandle\":\"" + handle
           + "\",\"statementStatusUrl\":\"/api/v2/statements/" + handle + "\"}";
}

std::string errorBody(const std::string &message, const std::string &sqlState)
{
    std::string out = "{\"code\":\"002003\",\"message\":" + quoted(message);
    // Without a state the field is left out entirely, not sent as an empty string.
    if (!sqlState.empty())
        out += ",\"sqlState\":" + quoted(sqlState);
    return out + ",\"statementHandle\":\"" + kHandle.toStdString() + "\"}";
}

FakeSnowflake::FakeSnowflake()
{
    if (!m_folder.isValid())
        throw std::runtime_error("no temporary folder for the fake service's certificates");
    // The certificate covers both host names that refusal() accepts.
    m_certificates = TestSupport::makeTestCertificates(m_folder.path(), {kHost, QStringLiteral("localhost")});
    m_server = std::make_unique<httplib::SSLServer>(m_certificates.valid.chainPath.toStdString().c_str(),
                                                    m_certificates.valid.keyPath.toStdString().c_str());
    if (!m_server->is_valid())
        throw std::runtime_error("the fake service could not load its certificate");
    // One handler serves every path of the four methods, so a request with the wrong method or
    // path is still recorded and gets a JSON answer.
    auto handler = [this](const httplib::Request &request, httplib::Response &response) { handle(request, response); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Delete(".*", handler);
    // The system picks a free port. Binding happens before the thread starts, so the port is known
    // and a failure can be thrown from here.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the fake service could not bind 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits until the server runs, so a test may connect, or destroy the object, as soon as the
    // constructor returns.
    while (!m_server->is_running())
        std::this_thread::yield();
}

FakeSnowflake::~FakeSnowflake()
{
    // Stopping makes listen_after_bind return, which lets the join finish. The thread must be gone
    // before the members its handler uses are destroyed.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FakeSnowflake::script(std::vector<Reply> replies)
{
    std::lock_guard lock(m_mutex);
    // Replaces whatever is left of an earlier script instead of adding to it.
    m_script.assign(replies.begin(), replies.end());
}

void FakeSnowflake::partition(int number, Reply reply)
{
    std::lock_guard lock(m_mutex);
    // Stays in place after use: repeated reads of a partition get the same reply, unlike scripted
    // replies, which are used up.
    m_partitions[number] = std::move(reply);
}

void FakeSnowflake::onPartitionRead(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_partitionHook = std::move(hook);
}

std::vector<Recorded> FakeSnowflake::requests() const
{
    // Returns a copy made under the lock, so requests arriving later do not change what the caller
    // is looking at.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

HTTPRouting FakeSnowflake::routing() const
{
    const QString port = QString::number(m_port);
    return HTTPRouting{caFile(),
                       {kHost + QStringLiteral(":443:127.0.0.1:") + port,
                        QStringLiteral("localhost:443:127.0.0.1:") + port}};
}

// Gives the first reason to turn a request down, or nothing if it may be answered. The order
// decides which status a request with several faults gets.
std::optional<Reply> FakeSnowflake::refusal(const httplib::Request &request, bool isSubmission) const
{
    const auto header = [&request](const char *name) { return request.get_header_value(name); };
    // Compared whole, so a Host header that includes a port is refused.
    if (header("Host") != kHost.toStdString() && header("Host") != "localhost")
        return json(404, errorBody("Account not found."));
    if (header("Authorization") != "Bearer " + kToken.toStdString()
        || header("X-Snowflake-Authorization-Token-Type") != "PROGRAMMATIC_ACCESS_TOKEN")
        return json(401, "{\"code\":\"390303\",\"message\":\"Invalid OAuth access token.\"}");
    if (header("User-Agent") != "Quenlark/0.1.0")
        return json(400, errorBody("A User-Agent header is required."));
    if (header("Accept") != "application/json")
        return json(406, errorBody("Only application/json answers are offered."));
    // Reads have no body and need no request id, so the remaining checks are for submissions.
    if (!isSubmission)
        return std::nullopt;
    if (header("Content-Type") != "application/json")
        return json(415, errorBody("Content-Type must be application/json."));
    const std::string query = request.target.substr(request.path.size());
    // The prefix is 11 characters long and the rest must be exactly a UUID. A further parameter
    // after it would make the text too long and be refused.
    if (query.rfind("?requestId=", 0) != 0 || !isUUID(query.substr(11)))
        return json(400, errorBody("requestId must be a UUID."));
    if (auto problem = bodyProblem(request.body))
        return json(400, errorBody(*problem));
    return std::nullopt;
}

void FakeSnowflake::handle(const httplib::Request &request, httplib::Response &response)
{
    // Recorded before any check, so tests can also inspect the requests that were refused.
    Recorded recorded{request.method, request.path, {}, request.headers, request.body};
    const size_t q = request.target.find('?');
    if (q != std::string::npos)
        recorded.query = request.target.substr(q + 1);
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(recorded);
        // Copied under the lock but called after it is released. The hook may then call script()
        // or partition() itself, which would deadlock if the mutex were still held.
        hook = m_partitionHook;
    }

    const std::string statements = "/api/v2/statements";
    const std::string handlePath = statements + "/" + kHandle.toStdString();
    Reply reply;
    const bool isSubmission = request.method == "POST" && request.path == statements;
    const bool isRead = request.method == "GET" && request.path == handlePath;
    // Comes ahead of the header checks, so an unknown path gives 404 or 405 even without a token.
    // Anything below the statements path counts as a missing statement.
    if (!isSubmission && !isRead) {
        reply = json(request.path.rfind(statements + "/", 0) == 0 ? 404 : 405,
                     errorBody("Statement not found or method not allowed."));
    } else if (auto refused = refusal(request, isSubmission)) {
        reply = *refused;
    } else if (isRead && request.has_param("partition")) {
        // Runs before the lookup, so a hook can still change the reply for the very partition
        // being read.
        if (hook)
            hook();
        const int number = std::atoi(request.get_param_value("partition").c_str());
        std::lock_guard lock(m_mutex);
        const auto it = m_partitions.find(number);
        reply = it != m_partitions.end() ? it->second : json(404, errorBody("Partition not found."));
    } else {
        std::lock_guard lock(m_mutex);
        // Submissions and status reads draw from the same queue, so a script lists its replies in
        // the order the client will send both.
        if (!m_script.empty()) {
            reply = m_script.front();
            m_script.pop_front();
        } else if (isSubmission) {
            // With no script left, a submission succeeds with one column and one row, while a
            // status read has nothing to report and gets 404.
            reply = json(200, resultBody({{"ONE", "FIXED"}}, {{"1"}}));
        } else {
            reply = json(404, errorBody("Statement not found."));
        }
    }
    response.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        response.set_header(name, value);
    response.set_content(reply.body, "application/json");
}

Bystander::Bystander()
{
    // Counts the request whatever its path or headers and answers with an empty object, so a test
    // can tell whether any GET or POST got here.
    m_server.Get(".*", [this](const httplib::Request &, httplib::Response &response) {
        // Handlers run on the server's threads while hits() is called from the test, hence the
        // lock.
        std::lock_guard lock(m_mutex);
        ++m_hits;
        response.set_content("{}", "application/json");
    });
    m_server.Post(".*", [this](const httplib::Request &, httplib::Response &response) {
        std::lock_guard lock(m_mutex);
        ++m_hits;
        response.set_content("{}", "application/json");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the bystander could not bind 127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // The same wait as in FakeSnowflake: the object is usable once constructed.
    while (!m_server.is_running())
        std::this_thread::yield();
}

Bystander::~Bystander()
{
    // Stop first, then join, or the join would wait on a server that is still listening.
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

size_t Bystander::hits() const
{
    std::lock_guard lock(m_mutex);
    return m_hits;
}

} // namespace SnowflakeTest
