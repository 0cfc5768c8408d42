#pragma once
// The monitors of the HTTP / JSON connector: a value inside a JSON answer
// ("http.value"), new elements of a JSON list ("http.items") and a web page
// that fails or starts or stops saying something ("http.page"). The body of
// such a monitor is a line of key:value words, read here into an HTTPQuery;
// a check fetches the address once and turns the answer into rows.

#include "Connectors/Connectors.h"
#include "Connectors/KeyValueFilters.h"
#include "Support/JSONPath.h"
#include "Support/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <utility>

struct WebClient;
struct HTTPQuery;
class HTTPMonitor;

// The condition on a watched JSON value.
struct HTTPRule {
    enum class Kind { above, below, equals, isNot, changes };

    Kind kind = Kind::changes;
    double threshold = 0; // above, below
    QString phrase;       // equals, isNot

    static HTTPRule above(double x) { return {Kind::above, x, {}}; }
    static HTTPRule below(double x) { return {Kind::below, x, {}}; }
    static HTTPRule equals(QString s) { return {Kind::equals, 0, std::move(s)}; }
    static HTTPRule isNot(QString s) { return {Kind::isNot, 0, std::move(s)}; }
    static HTTPRule changes() { return {}; }

    // "above", "below", "equals", "not".
    static const QStringList &keys();

    // "above 300", "is \"ok\"", "changes".
    QString label() const;
    // A threshold as text: whole numbers below 10^15 as integers, others in
    // the shortest text that reads back as the same double.
    static QString number(double x);
    // The word the value monitor writes into its RULE column ("above:300",
    // "equals:In+stock", "changes").
    QString word() const;
    // Reads such a word back; nothing for any other text.
    static std::optional<HTTPRule> fromWord(const QString &word);

    // Whether the rule holds for a value (absent: the path matched nothing).
    bool holds(const std::optional<JSONValue> &value) const;

    bool operator==(const HTTPRule &) const = default;
};

// The condition on a web page.
struct HTTPPageCheck {
    enum class Kind { status, contains, lacks };

    Kind kind = Kind::status;
    QStringList statuses; // status: "200", "2xx", lower case
    QString phrase;       // contains, lacks

    static HTTPPageCheck status(QStringList fine) { return {Kind::status, std::move(fine), {}}; }
    static HTTPPageCheck contains(QString s) { return {Kind::contains, {}, std::move(s)}; }
    static HTTPPageCheck lacks(QString s) { return {Kind::lacks, {}, std::move(s)}; }

    // The statuses fine by default: "2xx".
    static QStringList fine();
    // Whether the status is among the fine ones ("2xx" takes 200 to 299).
    static bool accepts(const QStringList &fine, int status);

    bool operator==(const HTTPPageCheck &) const = default;
};

// What an HTTP kind's query reads and how its check runs, kept as a value
// beside the kind: its table entry, monitors and editor form take theirs
// directly; only a caller that names a kind by its id looks one up.
struct HTTPKindQuery {
    QString kind;
    // The words its body takes, and the example a sentence about an
    // unknown word shows.
    QStringList keys;
    QString example;
    // Reads the kind's own words (after url:) into the query; throws WebError.
    void (*read)(HTTPQuery &query, const KeyValueFilters &words);
    // One check of the address.
    QueryAnswer (HTTPMonitor::*check)(const QUrl &url, const WebClient &client) const;
};

namespace HTTPQueries {
const HTTPKindQuery &value();
const HTTPKindQuery &items();
const HTTPKindQuery &page();
// The query of a kind named by its id; throws WebError::unknownKind.
const HTTPKindQuery &of(const QString &kind);
} // namespace HTTPQueries

struct HTTPQuery {
    const HTTPKindQuery *form = nullptr;
    QString url; // as written: a whole address, or a path on the connector's site
    std::optional<JSONPath> path;
    HTTPRule rule;
    std::optional<JSONPath> key;
    std::optional<JSONPath> title;
    HTTPPageCheck page = HTTPPageCheck::status(HTTPPageCheck::fine());

    // The body's words read with the kind's keys; lines count as spaces.
    static KeyValueFilters filters(const HTTPKindQuery &kind, const QString &body);

    // Reads a body; throws WebError (a whole sentence) or the error of the
    // path or address reader.
    HTTPQuery(const HTTPKindQuery &kind, const QString &body);
    // The same of a kind named by its id; throws WebError::unknownKind.
    HTTPQuery(const QString &kind, const QString &body);

    // An example address of an API's health endpoint, in the sentences.
    static QString exampleAddress();

    bool operator==(const HTTPQuery &) const = default;

private:
    HTTPQuery() = default;
};

class HTTPMonitor {
public:
    HTTPMonitor(QString kind, HTTPQuery query) : m_kind(std::move(kind)), m_query(std::move(query)) {}

    static QList<ResultColumn> valueColumns();
    static QList<ResultColumn> itemColumns();
    static QList<ResultColumn> pageColumns();
    static const QStringList &titleFields();
    static const QStringList &linkFields();

    // One check: fetches the address once and answers the kind's rows.
    QueryAnswer run(const WebClient &client) const;

    struct Document {
        JSONValue json;
        int status = 0;
    };
    // The answer at the address as JSON; any status outside 2xx, and an
    // answer that is not JSON, fail with the web layer's errors.
    static Document document(const QUrl &url, const WebClient &client);

    // The list elements the items path names in the document.
    QList<JSONValue> elements(const JSONValue &document) const;
    // An element's key text: its key path's value, its "id", or itself.
    QString key(const JSONValue &element) const;

    const QString &kind() const { return m_kind; }
    const HTTPQuery &query() const { return m_query; }

    // The checks of the three kinds, each reading the address once.
    QueryAnswer value(const QUrl &url, const WebClient &client) const;
    QueryAnswer items(const QUrl &url, const WebClient &client) const;
    QueryAnswer page(const QUrl &url, const WebClient &client) const;

private:

    QString m_kind;
    HTTPQuery m_query;
};

namespace HTTPPage {
// The Accept value of page reads.
QString accept();
// The page's title: the first title element's plain text; none when blank.
std::optional<QString> title(const QString &text);
// Whether the page says the phrase, in its plain text or else its raw text.
bool says(const QString &text, const QString &phrase);
} // namespace HTTPPage
