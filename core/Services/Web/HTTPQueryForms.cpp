#include "Services/Web/HTTPQueryForms.h"

#include "Services/Web/HTTPMonitors.h"
#include "Services/Web/WebPhrases.h"
#include "Support/Text.h"
#include "Transports/WebFetch.h"

using namespace Qt::StringLiterals;

namespace {

// The body's filters for the kind, or none when it does not read.
std::optional<KeyValueFilters> httpFormFilters(const QString &kind, const QString &query)
{
    try {
        return HTTPQuery::filters(kind, query);
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// The keys among `keys` given in the body, in that order.
QStringList httpFormGiven(const KeyValueFilters &filters, const QStringList &keys)
{
    QStringList given;
    for (const QString &each : keys) {
        if (filters.values.contains(each))
            given.append(each);
    }
    return given;
}

QString httpFormWithoutWhiteSpace(const QString &text)
{
    return Text::whiteSpaceWords(text).join(QString());
}

} // namespace

const QStringList &HTTPValueForm::rules()
{
    static const QStringList list = QStringList{QString()} + HTTPRule::keys();
    return list;
}

std::optional<HTTPValueForm> HTTPValueForm::fromQuery(const QString &query)
{
    const std::optional<KeyValueFilters> filters = httpFormFilters(u"http.value"_s, query);
    if (!filters)
        return std::nullopt;
    HTTPValueForm form;
    form.url = filters->first(u"url"_s).value_or(QString());
    form.path = filters->first(u"path"_s).value_or(QString());
    const QStringList given = httpFormGiven(*filters, HTTPRule::keys());
    if (given.size() > 1)
        return std::nullopt;
    if (!given.isEmpty()) {
        form.rule = given.front();
        form.limit = WebPhrase::decoded(filters->first(form.rule).value_or(QString()));
    }
    return form;
}

QString HTTPValueForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::word(u"url"_s, url));
    words.add(KeyValueQueryForms::word(u"path"_s, path));
    if (!rule.isEmpty())
        words.add(KeyValueQueryForms::word(rule, WebText::word(limit)));
    return words.text();
}

std::optional<HTTPItemsForm> HTTPItemsForm::fromQuery(const QString &query)
{
    const std::optional<KeyValueFilters> filters = httpFormFilters(u"http.items"_s, query);
    if (!filters)
        return std::nullopt;
    HTTPItemsForm form;
    form.url = filters->first(u"url"_s).value_or(QString());
    form.items = filters->first(u"items"_s).value_or(QString());
    form.key = filters->first(u"key"_s).value_or(QString());
    form.title = filters->first(u"title"_s).value_or(QString());
    return form;
}

QString HTTPItemsForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::word(u"url"_s, url));
    words.add(KeyValueQueryForms::word(u"items"_s, items));
    words.add(KeyValueQueryForms::word(u"key"_s, key));
    words.add(KeyValueQueryForms::word(u"title"_s, title));
    return words.text();
}

const QStringList &HTTPPageForm::checks()
{
    static const QStringList list{u"status"_s, u"contains"_s, u"lacks"_s};
    return list;
}

std::optional<HTTPPageForm> HTTPPageForm::fromQuery(const QString &query)
{
    const std::optional<KeyValueFilters> filters = httpFormFilters(u"http.page"_s, query);
    if (!filters)
        return std::nullopt;
    HTTPPageForm form;
    form.url = filters->first(u"url"_s).value_or(QString());
    const QStringList given = httpFormGiven(*filters, checks());
    if (given.size() > 1)
        return std::nullopt;
    if (!given.isEmpty()) {
        form.check = given.front();
        const QString value = filters->first(form.check).value_or(QString());
        form.value = form.check == u"status" ? value : WebPhrase::decoded(value);
    }
    return form;
}

QString HTTPPageForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::word(u"url"_s, url));
    words.add(KeyValueQueryForms::word(check, check == u"status" ? httpFormWithoutWhiteSpace(value)
                                                                  : WebText::word(value)));
    return words.text();
}
