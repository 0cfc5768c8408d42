/*
 * Converts monitor bodies to editor fields and back where one field cannot simply stand for one
 * word. The rule and the page check are such cases: the key itself is one field and its value
 * another. Reading uses the same word reader as the checks, and a body the fields cannot hold
 * gives nothing.
 */
#include "Services/Web/HTTPQueryForms.h"

#include "Services/Web/HTTPMonitors.h"
#include "Services/Web/WebPhrases.h"
#include "Support/Text.h"
#include "Transports/WebFetch.h"

using namespace Qt::StringLiterals;

namespace {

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
    // White space separates words in a body, so "200, 301" must become "200,301" to stay one word.
    return Text::whiteSpaceWords(text).join(QString());
}

} // namespace

const QStringList &HTTPValueForm::rules()
{
    static const QStringList list = QStringList{QString()} + HTTPRule::keys();
    return list;
}

std::optional<HTTPValueForm> HTTPValueForm::read(const QString &query)
{
    const KeyValueFilters filters = HTTPQuery::filters(HTTPQueries::value(), query);
    HTTPValueForm form;
    // Missing words become empty fields, so an unfinished body can still be opened.
    form.url = filters.first(u"url"_s).value_or(QString());
    form.path = filters.first(u"path"_s).value_or(QString());
    const QStringList given = httpFormGiven(filters, HTTPRule::keys());
    // The form has room for one rule. A body with both above: and below: is refused, since showing
    // one would lose the other on writing back.
    if (given.size() > 1)
        return std::nullopt;
    if (!given.isEmpty()) {
        form.rule = given.front();
        // For equals:In+stock the rule becomes "equals" and the limit "In stock"; ruleWords()
        // encodes it again.
        form.limit = WebPhrase::decoded(filters.first(form.rule).value_or(QString()));
    }
    return form;
}

QStringList HTTPValueForm::ruleWords(const HTTPValueForm &form)
{
    // No rule means any change alerts, which a body expresses by having no rule word.
    if (form.rule.isEmpty())
        return {};
    return {KeyValueQueryForms::word(form.rule, WebText::word(form.limit)).value_or(QString())};
}

KeyValueFilters HTTPItemsForm::filters(const QString &query)
{
    return HTTPQuery::filters(HTTPQueries::items(), query);
}

const QStringList &HTTPPageForm::checks()
{
    static const QStringList list{u"status"_s, u"contains"_s, u"lacks"_s};
    return list;
}

std::optional<HTTPPageForm> HTTPPageForm::read(const QString &query)
{
    const KeyValueFilters filters = HTTPQuery::filters(HTTPQueries::page(), query);
    HTTPPageForm form;
    form.url = filters.first(u"url"_s).value_or(QString());
    const QStringList given = httpFormGiven(filters, checks());
    if (given.size() > 1)
        return std::nullopt;
    // Without a check word the form keeps its default, status with an empty value.
    if (!given.isEmpty()) {
        form.check = given.front();
        const QString value = filters.first(form.check).value_or(QString());
        // Statuses are taken as written; only phrases use + for a space. checkWords() makes the
        // same distinction.
        form.value = form.check == u"status" ? value : WebPhrase::decoded(value);
    }
    return form;
}

QStringList HTTPPageForm::checkWords(const HTTPPageForm &form)
{
    const QString value =
        form.check == u"status" ? httpFormWithoutWhiteSpace(form.value) : WebText::word(form.value);
    return {KeyValueQueryForms::word(form.check, value).value_or(QString())};
}
