/*
 * Reads the text of an HTTP query and runs it as one of three checks: a JSON value against a rule,
 * the elements of a JSON list, or a page's status or wording. A table ties each kind to its
 * allowed keys, its reader and its check. Building an HTTPQuery parses the body through that
 * reader, and HTTPMonitor::run later resolves the address and calls the check through the stored
 * entry. Each check returns rows whose cells follow its column list; HTTPItems reads those columns
 * back by name, so names, order and row contents must change together.
 */
#include "Services/Web/HTTPMonitors.h"

#include "Connectors/ItemFields.h"
#include "REST/KindQueries.h"
#include "Services/Web/WebPhrases.h"
#include "Support/Text.h"
#include "Support/WebError.h"
#include "Transports/WebAccess.h"
#include "Transports/WebFetch.h"

#include <QtCore/QRegularExpression>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Every cell is declared as text, statuses and numbers included, so rows carry values in written
// form.
QList<ResultColumn> httpTextColumns(const QStringList &names)
{
    QList<ResultColumn> columns;
    for (const QString &name : names)
        columns.append(ResultColumn(name, u"text"_s));
    return columns;
}

// A number or string's text read as a double, trimmed of spaces and tabs.
std::optional<double> httpNumberOf(const JSONValue &value)
{
    // Booleans, null, arrays and objects are not numbers, so above and below do not hold for them.
    // A string such as " 12.5 " is trimmed and compared as 12.5.
    if (!value.isNumber() && !value.isString())
        return std::nullopt;
    return WebPhrase::number(Text::trimmedSpacesAndTabs(value.text()));
}

} // namespace

// ---------------------------------------------------------------- rules

const QStringList &HTTPRule::keys()
{
    // The order sets which key httpReadValue looks for first, and the value kind's allowed keys
    // are extended with this same list, so a new rule word added here is accepted there too.
    static const QStringList list{u"above"_s, u"below"_s, u"equals"_s, u"not"_s};
    return list;
}

// Thresholds use the JSON number form, so label and word write them the same way.
QString HTTPRule::number(double x)
{
    return JSONValue::numberText(x);
}

// The readable form used on items. It is not meant to be parsed; word is the form that fromWord
// reads back.
QString HTTPRule::label() const
{
    switch (kind) {
    case Kind::above:
        return u"above "_s + number(threshold);
    case Kind::below:
        return u"below "_s + number(threshold);
    case Kind::equals:
        return u"is \""_s + phrase + u'"';
    case Kind::isNot:
        return u"is not \""_s + phrase + u'"';
    case Kind::changes:
        break;
    }
    return u"changes"_s;
}

// The form saved in the RULE column. Phrases are encoded here and decoded in fromWord, so the two
// must stay a matching pair or saved rows will lose their rule.
QString HTTPRule::word() const
{
    switch (kind) {
    case Kind::above:
        return u"above:"_s + number(threshold);
    case Kind::below:
        return u"below:"_s + number(threshold);
    case Kind::equals:
        return u"equals:"_s + WebText::word(phrase);
    case Kind::isNot:
        return u"not:"_s + WebText::word(phrase);
    case Kind::changes:
        break;
    }
    return u"changes"_s;
}

// Reads back what word wrote. The text is split at its first colon only, so equals:a:b gives the
// key equals and the phrase a:b. Anything it cannot read gives nullopt, and the caller picks a
// fallback.
std::optional<HTTPRule> HTTPRule::fromWord(const QString &word)
{
    const qsizetype colon = word.indexOf(u':');
    QStringList pieces;
    if (colon < 0) {
        if (!word.isEmpty())
            pieces.append(word);
    } else {
        if (colon > 0)
            pieces.append(word.left(colon));
        if (colon + 1 < word.size())
            pieces.append(word.mid(colon + 1));
    }
    // Changes stands alone: "changes" is accepted, "changes:" is not.
    if (pieces.size() == 1 && pieces.front() == u"changes" && colon < 0)
        return changes();
    // A key and a value must both be present, so "above", "above:" and ":5" are all refused here.
    if (pieces.size() != 2 || colon <= 0)
        return std::nullopt;
    const QString &key = pieces[0];
    const QString &value = pieces[1];
    if (key == u"above" || key == u"below") {
        const std::optional<double> x = WebPhrase::number(value);
        if (!x)
            return std::nullopt;
        return key == u"above" ? above(*x) : below(*x);
    }
    if (key == u"equals")
        return equals(WebPhrase::decoded(value));
    if (key == u"not")
        return isNot(WebPhrase::decoded(value));
    return std::nullopt;
}

// Tells whether the alert condition is met by a value, or by its absence.
bool HTTPRule::holds(const std::optional<JSONValue> &value) const
{
    switch (kind) {
    case Kind::changes:
        // There is nothing to compare in a single reading; for this kind the value check puts the
        // value itself into the row key instead.
        return true;
    case Kind::above:
    case Kind::below: {
        if (!value)
            return false;
        const std::optional<double> x = httpNumberOf(*value);
        if (!x)
            return false;
        // Both comparisons are strict: with a threshold of 100, a value of exactly 100 meets
        // neither above nor below.
        return kind == Kind::above ? *x > threshold : *x < threshold;
    }
    case Kind::equals:
        // The comparison is on the value's whole text and is case-sensitive, so the JSON number 5
        // equals the phrase 5.
        return value && value->text() == phrase;
    case Kind::isNot:
        // An absent value is not the phrase, so this rule holds for it, unlike the other three
        // comparisons.
        return !value || value->text() != phrase;
    }
    return false;
}

// ---------------------------------------------------------------- page checks

QStringList HTTPPageCheck::fine()
{
    return {u"2xx"_s};
}

// An entry matches either the exact status or its hundreds. For 404 the two forms are "404" and
// "4", so the entries 404 and 4xx accept it and 2xx does not.
bool HTTPPageCheck::accepts(const QStringList &fine, int status)
{
    const QString written = QString::number(status);
    const QString hundreds = QString::number(status / 100);
    for (const QString &entry : fine) {
        if (entry == written)
            return true;
        if (entry.endsWith(u"xx"_s) && !entry.isEmpty() && QString(entry.front()) == hundreds)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the query

QString HTTPQuery::exampleAddress()
{
    return u"https://api.example.com/health"_s;
}

namespace {

// Reader of the http.value kind: a required path and at most one rule. Without a rule word the
// query keeps its default rule.
void httpReadValue(HTTPQuery &query, const KeyValueFilters &words)
{
    const std::optional<QString> pathText = words.first(u"path"_s);
    if (!pathText)
        throw WebError::invalid(u"Say which value to watch: path:$.status, or path:data.items[0].state."_s);
    query.path = JSONPath(*pathText);
    // The rule words that were given are collected before one is read, so that two of them, such
    // as above: with below:, are refused rather than one being silently ignored.
    QStringList given;
    for (const QString &each : HTTPRule::keys()) {
        if (words.values.contains(each))
            given.append(each);
    }
    if (given.size() > 1)
        throw WebError::invalid(
            u"Give one of above:, below:, equals: or not:, or none to alert on any change."_s);
    if (!given.isEmpty()) {
        const QString &ruleKey = given.front();
        const QString value = words.first(ruleKey).value_or(QString());
        if (ruleKey == u"above" || ruleKey == u"below") {
            const std::optional<double> x = WebPhrase::number(value);
            // A threshold must be finite: no finite value could be above infinity, and comparisons
            // with NaN are always false, so such a rule could never fire.
            if (!x || !std::isfinite(*x))
                throw WebError::invalid(ruleKey + u':' + value + u" is not a number, like "_s + ruleKey
                                        + u":100."_s);
            query.rule = ruleKey == u"above" ? HTTPRule::above(*x) : HTTPRule::below(*x);
        } else {
            const QString phrase = WebPhrase::decoded(value);
            query.rule = ruleKey == u"equals" ? HTTPRule::equals(phrase) : HTTPRule::isNot(phrase);
        }
    }
}

// Reader of the http.items kind. Only the list is required; key and title stay unset when absent,
// and the check then falls back to an element's id and to the names in titleFields.
void httpReadItems(HTTPQuery &query, const KeyValueFilters &words)
{
    const std::optional<QString> list = words.first(u"items"_s);
    if (!list)
        throw WebError::invalid(u"Say where the list is: items:$.data, or items:$.results[*]."_s);
    query.path = JSONPath(*list);
    if (const std::optional<QString> keyText = words.first(u"key"_s))
        query.key = JSONPath(*keyText);
    if (const std::optional<QString> titleText = words.first(u"title"_s))
        query.title = JSONPath(*titleText);
}

// Reader of the http.page kind. With none of the three words it returns early and leaves the
// query's default page check in place.
void httpReadPage(HTTPQuery &query, const KeyValueFilters &words)
{
    QStringList given;
    for (const QString &each : {u"status"_s, u"contains"_s, u"lacks"_s}) {
        if (words.values.contains(each))
            given.append(each);
    }
    if (given.size() > 1)
        throw WebError::invalid(u"Give one of status:, contains: or lacks:, or none to watch for a failing status."_s);
    if (given.isEmpty())
        return;
    const QString &checkKey = given.front();
    const QString value = words.first(checkKey).value_or(QString());
    if (checkKey == u"status") {
        // Accepts 100 to 599, or a whole class from 1xx to 5xx. The anchors matter because
        // hasMatch would otherwise accept a longer text that merely contains a status.
        static const QRegularExpression code(u"^([1-5][0-9][0-9]|[1-5]xx)$"_s);
        QStringList pieces;
        // Lower-casing lets 2XX through and empty parts are skipped, so "200,,3XX" becomes the two
        // entries 200 and 3xx, the spelling HTTPPageCheck::accepts compares with.
        for (const QString &piece : value.toLower().split(u',', Qt::SkipEmptyParts)) {
            if (!code.match(piece).hasMatch())
                throw WebError::invalid(u"status:"_s + piece
                                        + u" is not a status: write 200, 2xx, or several like 200,301."_s);
            pieces.append(piece);
        }
        query.page = HTTPPageCheck::status(pieces);
        return;
    }
    // Trimming comes after decoding so that encoded blanks at the ends go too. An empty phrase
    // must be refused: HTTPPage::says answers false for it, and a lacks check would then be met by
    // every page.
    const QString phrase = Text::trimmedSpacesAndTabs(WebPhrase::decoded(value));
    if (phrase.isEmpty())
        throw WebError::invalid(checkKey + u": needs a phrase, like "_s + checkKey + u":In+stock."_s);
    query.page = checkKey == u"contains" ? HTTPPageCheck::contains(phrase) : HTTPPageCheck::lacks(phrase);
}

} // namespace

namespace {

// The three kinds' queries, in the table's order.
const std::array<HTTPKindQuery, 3> &httpKindQueries()
{
    // Static because each HTTPQuery keeps a pointer to its entry and run calls through it, so the
    // entries must outlive the queries.
    static const std::array<HTTPKindQuery, 3> queries{{
        {.kind = u"http.value"_s,
         .keys = QStringList{u"url"_s, u"path"_s} + HTTPRule::keys(),
         .example = u"path:$.status"_s,
         .read = &httpReadValue,
         .check = &HTTPMonitor::value},
        {.kind = u"http.items"_s,
         .keys = {u"url"_s, u"items"_s, u"key"_s, u"title"_s},
         .example = u"items:$.data[*]"_s,
         .read = &httpReadItems,
         .check = &HTTPMonitor::items},
        {.kind = u"http.page"_s,
         .keys = {u"url"_s, u"status"_s, u"contains"_s, u"lacks"_s},
         .example = u"contains:In+stock"_s,
         .read = &httpReadPage,
         .check = &HTTPMonitor::page},
    }};
    return queries;
}

} // namespace

// These three accessors index the table by position, so reordering its entries means changing the
// numbers here as well.
const HTTPKindQuery &HTTPQueries::value() { return httpKindQueries()[0]; }
const HTTPKindQuery &HTTPQueries::items() { return httpKindQueries()[1]; }
const HTTPKindQuery &HTTPQueries::page() { return httpKindQueries()[2]; }

const HTTPKindQuery &HTTPQueries::of(const QString &kind)
{
    return KindQueries::of<WebError>({&value(), &items(), &page()}, kind);
}

// Splits the body into words using the kind's own list of keys; the body is first brought onto one
// line, so a query may be written over several.
KeyValueFilters HTTPQuery::filters(const HTTPKindQuery &kind, const QString &body)
{
    return KeyValueFilters::parse<WebError>(WebPhrase::oneLine(body), kind.keys, {}, {}, kind.example);
}

// Finds the table entry by kind name and hands over to the constructor below.
HTTPQuery::HTTPQuery(const QString &kind, const QString &body) : HTTPQuery(HTTPQueries::of(kind), body) {}

HTTPQuery::HTTPQuery(const HTTPKindQuery &kind, const QString &body) : form(&kind)
{
    const KeyValueFilters read = filters(kind, body);
    // The address is common to the three kinds, so it is read here, before the kind's reader deals
    // with its own words.
    url = WebPhrase::address(read, u"url"_s, u"Say which address to read: url:"_s + exampleAddress() + u'.');
    // The reader fills in the remaining fields of this object through the table's function
    // pointer, and throws when the words do not make a valid query.
    kind.read(*this, read);
}

// ---------------------------------------------------------------- runs

QList<ResultColumn> HTTPMonitor::valueColumns()
{
    // The order must match the ResultRow lists in the value check, which fill cells by position.
    // RULE is what lets HTTPItems::value test the alert again later.
    return httpTextColumns({u"URL"_s, u"PATH"_s, u"VALUE"_s, u"KEY"_s, u"RULE"_s, u"TYPE"_s, u"STATUS"_s});
}

QList<ResultColumn> HTTPMonitor::itemColumns()
{
    // FIELD keeps the key path, when one was given, so that a live item can form element keys in
    // the same way as the check.
    return httpTextColumns({u"URL"_s, u"PATH"_s, u"FIELD"_s, u"KEY"_s, u"TITLE"_s, u"LINK"_s, u"VALUE"_s});
}

QList<ResultColumn> HTTPMonitor::pageColumns()
{
    // Unlike the other two lists this one ends with the reply's content type in TYPE, and TEXT
    // holds the phrase that was looked for.
    return httpTextColumns({u"URL"_s, u"CHECK"_s, u"KEY"_s, u"STATUS"_s, u"TEXT"_s, u"TITLE"_s, u"TYPE"_s});
}

const QStringList &HTTPMonitor::titleFields()
{
    // Tried in this order, so a title wins over a name, and key comes last as the least
    // descriptive.
    static const QStringList list{u"title"_s, u"name"_s,  u"summary"_s, u"subject"_s,
                                  u"message"_s, u"login"_s, u"key"_s};
    return list;
}

const QStringList &HTTPMonitor::linkFields()
{
    // The names for web pages come before plain url, which in many REST answers is the address of
    // the API resource rather than a page to open.
    static const QStringList list{u"html_url"_s, u"web_url"_s, u"url"_s, u"link"_s, u"permalink"_s};
    return list;
}

QueryAnswer HTTPMonitor::run(const WebClient &client) const
{
    // The typed address goes through the client's access before the fetch, while the rows keep the
    // address as typed, which the live items resolve again in the same way.
    const QUrl url = client.access.address(m_query.url);
    return (this->*m_query.form->check)(url, client);
}

// The shared JSON read behind the value and items checks and their live items. It gives the parsed
// answer with its status, or throws.
HTTPMonitor::Document HTTPMonitor::document(const QUrl &url, const WebClient &client)
{
    const HTTPReply reply = client.fetch(url, u"application/json"_s);
    // The reply is checked before it is parsed, so a problem found there is reported ahead of the
    // complaint that the answer is not JSON.
    client.check(reply, url);
    std::optional<JSONValue> json = JSONValue::parse(reply.body);
    if (!json) {
        QString detail = u"the answer is not JSON"_s;
        // Naming the content type helps explain the failure, for instance when the address answers
        // with text/html.
        if (const std::optional<QString> type = reply.header(u"Content-Type"))
            detail += u" ("_s + *type + u')';
        throw WebError::unreadable(WebAddress::display(url), detail);
    }
    return {std::move(*json), reply.status};
}

// Lists the elements the path stands for. Callers may point at the array or at its members.
QList<JSONValue> HTTPMonitor::elements(const JSONValue &document) const
{
    const QList<JSONPath::Match> found = m_query.path ? m_query.path->matches(document) : QList<JSONPath::Match>{};
    // A single match that is an array is opened up, so $.data and $.data[*] give the same three
    // elements for {"data":[1,2,3]}.
    if (found.size() == 1 && found.front().value.isArray())
        return found.front().value.arrayValue();
    QList<JSONValue> list;
    for (const JSONPath::Match &match : found)
        list.append(match.value);
    return list;
}

QString HTTPMonitor::key(const JSONValue &element) const
{
    // Without a key path the element's id member identifies it.
    const JSONPath keyPath = m_query.key ? *m_query.key : JSONPath(QList<JSONPath::Step>{JSONPath::Step::member(u"id"_s)});
    if (const std::optional<JSONValue> found = keyPath.first(element))
        return found->text();
    // An element with nothing at the key path, such as a plain string or an object without an id,
    // is identified by its whole text. Editing such an element therefore gives it a new key.
    return element.text();
}

// Returns one row per match that meets the rule. Several matches can give several rows, each with
// the path of its own match.
QueryAnswer HTTPMonitor::value(const QUrl &url, const WebClient &client) const
{
    const Document answer = document(url, client);
    QueryAnswer out;
    out.result.columns = valueColumns();
    const JSONPath path = m_query.path.value_or(JSONPath());
    const QString status = QString::number(answer.status);
    const QList<JSONPath::Match> found = path.matches(answer.json);
    if (found.isEmpty()) {
        out.warnings.append(u"Nothing at "_s + path.description() + u" in the answer of "_s
                            + WebAddress::display(url) + u'.');
        // Under a changes rule, absence is a state of its own: it gets a row with the key
        // "missing", which differs from the row of a present value. Other rules return just the
        // warning.
        if (m_query.rule.kind == HTTPRule::Kind::changes)
            out.result.rows.append(ResultRow{m_query.url, path.description(), std::nullopt, u"missing"_s,
                                             u"changes"_s, std::nullopt, status});
        return out;
    }
    for (const JSONPath::Match &match : found) {
        QString rowKey;
        if (m_query.rule.kind == HTTPRule::Kind::changes) {
            // The key is the value's text, so a move from "ok" to "down" gives a row with a
            // different key.
            rowKey = match.value.text();
        } else {
            if (!m_query.rule.holds(match.value))
                continue;
            // A fixed key keeps the row's identity steady while the rule holds: with above:100,
            // readings of 120 and then 130 both have the key "met".
            rowKey = u"met"_s;
        }
        out.result.rows.append(ResultRow{m_query.url, match.path, match.value.text(), rowKey, m_query.rule.word(),
                                         match.value.typeName(), status});
    }
    return out;
}

// Returns one row per element of the list, with its key, title and link worked out from the
// element itself.
QueryAnswer HTTPMonitor::items(const QUrl &url, const WebClient &client) const
{
    const Document answer = document(url, client);
    QueryAnswer out;
    out.result.columns = itemColumns();
    const JSONPath path = m_query.path.value_or(JSONPath());
    // Tests for a match, not for elements: an empty array at the path is still a match, so it
    // yields no rows and no warning.
    if (path.matches(answer.json).isEmpty()) {
        out.warnings.append(u"Nothing at "_s + path.description() + u" in the answer of "_s
                            + WebAddress::display(url) + u'.');
        return out;
    }
    // Left empty when the query gave no key, which tells httpItemsQuery to leave the word out as
    // well.
    const ResultCell field = m_query.key ? ResultCell(m_query.key->description()) : std::nullopt;
    for (const JSONValue &element : elements(answer.json)) {
        const QString elementKey = key(element);
        ResultCell titleCell;
        // An explicit title path switches the guessing off; if it finds nothing, the title falls
        // back to the key below.
        if (m_query.title) {
            if (const std::optional<JSONValue> found = m_query.title->first(element))
                titleCell = found->text();
        } else if (element.isObject()) {
            for (const QString &name : titleFields()) {
                const JSONValue *member = element.member(name);
                if (!member)
                    continue;
                // A blank string, or a member that is neither string nor number, is passed over.
                // For {"title":" ","name":"Disk"} the title becomes Disk.
                if ((member->isString() && !Text::whiteSpaceWords(member->stringValue()).isEmpty())
                    || member->isNumber()) {
                    titleCell = member->text();
                    break;
                }
            }
        }
        if (!titleCell)
            titleCell = elementKey;
        ResultCell link;
        if (element.isObject()) {
            for (const QString &name : linkFields()) {
                const JSONValue *member = element.member(name);
                if (!member)
                    continue;
                if ((member->isString() && !Text::whiteSpaceWords(member->stringValue()).isEmpty())
                    || member->isNumber()) {
                    // The text is stored as a link only when WebLink::url accepts it, and fully
                    // encoded so it can be read back from the row.
                    if (const std::optional<QUrl> address = WebLink::url(member->text()))
                        link = address->toString(QUrl::FullyEncoded);
                    break;
                }
            }
        }
        out.result.rows.append(
            ResultRow{m_query.url, path.description(), field, elementKey, titleCell, link, element.text()});
    }
    return out;
}

// Runs the status check or the phrase check on one reply. A row means the alert condition is met.
QueryAnswer HTTPMonitor::page(const QUrl &url, const WebClient &client) const
{
    QueryAnswer out;
    out.result.columns = pageColumns();
    const HTTPReply reply = client.fetch(url, HTTPPage::accept());
    const ResultCell type = reply.header(u"content-type");
    const QString status = QString::number(reply.status);
    // This branch returns before client.check, because here an unwanted status is the finding to
    // report and not an error.
    if (m_query.page.kind == HTTPPageCheck::Kind::status) {
        // The status is also the key, so a change from 500 to 503 gives a different row.
        if (!HTTPPageCheck::accepts(m_query.page.statuses, reply.status))
            out.result.rows.append(ResultRow{m_query.url, u"status"_s, status, status, std::nullopt, std::nullopt, type});
        return out;
    }
    client.check(reply, url);
    const QString text = WebPhrase::bodyText(reply.body);
    const bool found = HTTPPage::says(text, m_query.page.phrase);
    const bool contains = m_query.page.kind == HTTPPageCheck::Kind::contains;
    // One comparison covers both kinds: contains alerts when the phrase is found (true and true),
    // lacks when it is not (false and false).
    if (found == contains) {
        const std::optional<QString> pageTitle = HTTPPage::title(text);
        out.result.rows.append(ResultRow{m_query.url, contains ? u"contains"_s : u"lacks"_s, u"met"_s, status,
                                         m_query.page.phrase, pageTitle, type});
    }
    return out;
}

// ---------------------------------------------------------------- pages

QString HTTPPage::accept()
{
    // HTML is preferred, but the lower-weighted wildcard still lets an address that serves plain
    // text or JSON answer.
    return u"text/html,application/xhtml+xml,*/*;q=0.8"_s;
}

std::optional<QString> HTTPPage::title(const QString &text)
{
    // A linear scan for the first title element: a page without a closing
    // tag costs one pass, not one per opening.
    const qsizetype open = [&] {
        for (qsizetype at = text.indexOf(u"<title"_s, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(u"<title"_s, at + 1, Qt::CaseInsensitive)) {
            // Six is the length of "<title". The character after it shows whether the tag name
            // ends there, so a tag like <titlebar> is skipped and <title lang="en"> is taken.
            const qsizetype after = at + 6;
            if (after >= text.size())
                return qsizetype(-1);
            const QChar next = text.at(after);
            if (next == u'>' || !(next.isLetterOrNumber() || next == u'_'))
                return at;
        }
        return qsizetype(-1);
    }();
    if (open < 0)
        return std::nullopt;
    // The opening tag may have attributes, so its end is searched for, and the closing tag is
    // looked for only after it.
    const qsizetype tagEnd = text.indexOf(u'>', open);
    if (tagEnd < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(u"</title>"_s, tagEnd + 1, Qt::CaseInsensitive);
    if (close < 0)
        return std::nullopt;
    // Eight is the length of "</title>", so the cut runs from the opening tag through the closing
    // one and WebText::plain receives the whole element.
    const QString plain = WebText::plain(text.mid(open, close + 8 - open));
    // A title of nothing but white space counts as none, which lets HTTPItems::page keep the saved
    // title.
    if (Text::whiteSpaceWords(plain).isEmpty())
        return std::nullopt;
    return plain;
}

bool HTTPPage::says(const QString &text, const QString &phrase)
{
    if (phrase.isEmpty())
        return false;
    // The plain text finds a phrase that tags interrupt, and the raw text finds one that appears
    // only inside the markup. A lacks check is met only when both searches fail.
    return WebPhrase::contains(WebText::plain(text), phrase) || WebPhrase::contains(text, phrase);
}
