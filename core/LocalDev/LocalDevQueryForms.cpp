/*
 * Reads a saved body into the fields of the monitor editor and supplies the pieces that write it
 * back. Only the split into words is checked, so a value such as port:abc lands in its field as
 * typed. read() gives nothing when the body does not split under the kind's keys, or when a down
 * body names both port and url. Some values look different in the form: any port is an empty
 * field, and a CPU share has no percent sign.
 */
#include "LocalDev/LocalDevQueryForms.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/QueryForms.h"
#include "LocalDev/LocalDevQuery.h"
#include "Support/Errors.h"
#include "Support/Text.h"

using namespace Qt::StringLiterals;

// These fail the build here, by name, if a form stops meeting what KeyValueQueryForm asks of it.
static_assert(KeyValueQueryForm<LocalDevConflictsForm>);
static_assert(KeyValueQueryForm<LocalDevPortsForm>);
static_assert(KeyValueQueryForm<LocalDevDownForm>);
static_assert(KeyValueQueryForm<LocalDevHeavyForm>);

namespace {

// Makes "3000, 5432" one word, "3000,5432", as blanks separate the words of a body. codePointAt
// moves i past the whole character, so a surrogate pair is kept or dropped together.
QString withoutWhiteSpace(const QString &text)
{
    QString kept;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        const char32_t c = Text::codePointAt(text, i);
        if (!Text::isWhiteSpace(c))
            kept += QStringView(text).mid(start, i - start);
    }
    return kept;
}

std::optional<KeyValueFilters> wordsOf(LocalDevMonitor monitor, const QString &query)
{
    try {
        return LocalDevQuery::filters(LocalDevMonitors::kindID(monitor), query);
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// Undone by LocalDevForms::portWord, which writes an empty field as port:any. A body without port:
// also comes out empty, so "program:node" gains port:any when written back, which selects the same
// ports.
QString portsValue(const KeyValueFilters &words)
{
    const QString port = words.first(u"port"_s).value_or(QString());
    return port.compare(u"any"_s, Qt::CaseInsensitive) == 0 ? QString() : port;
}

} // namespace

namespace LocalDevForms {

QString portWord(const QString &ports)
{
    const QString value = withoutWhiteSpace(ports);
    return u"port:"_s + (value.isEmpty() ? u"any"_s : value);
}

} // namespace LocalDevForms

std::optional<LocalDevConflictsForm> LocalDevConflictsForm::read(const QString &query)
{
    const std::optional<KeyValueFilters> words = wordsOf(LocalDevMonitor::conflicts, query);
    if (!words)
        return std::nullopt;
    return LocalDevConflictsForm{portsValue(*words)};
}

std::optional<LocalDevPortsForm> LocalDevPortsForm::read(const QString &query)
{
    const std::optional<KeyValueFilters> words = wordsOf(LocalDevMonitor::ports, query);
    if (!words)
        return std::nullopt;
    return LocalDevPortsForm{portsValue(*words), words->values.value(u"program"_s)};
}

std::optional<LocalDevDownForm> LocalDevDownForm::read(const QString &query)
{
    const std::optional<KeyValueFilters> words = wordsOf(LocalDevMonitor::down, query);
    if (!words)
        return std::nullopt;
    const std::optional<QString> port = words->first(u"port"_s);
    const std::optional<QString> url = words->first(u"url"_s);
    // The form holds one target, so showing such a body would lose one of its two servers.
    if (port && url)
        return std::nullopt;
    LocalDevDownForm form;
    form.port = port.value_or(QString());
    form.url = url.value_or(QString());
    // With neither word given, or an empty url, the form starts on port.
    form.target = form.url.isEmpty() ? u"port"_s : u"url"_s;
    return form;
}

std::optional<LocalDevHeavyForm> LocalDevHeavyForm::read(const QString &query)
{
    const std::optional<KeyValueFilters> words = wordsOf(LocalDevMonitor::heavy, query);
    if (!words)
        return std::nullopt;
    LocalDevHeavyForm form;
    form.memory = words->first(u"memory"_s).value_or(QString());
    form.cpu = words->first(u"cpu"_s).value_or(QString()).remove(u'%');
    form.programs = words->values.value(u"program"_s);
    return form;
}

// An empty share gives no word at all, where "cpu:%" would be refused as a value. "90" and "90%"
// both come out as cpu:90%.
QStringList LocalDevHeavyForm::cpuWords(const QString &cpu)
{
    const QString share = withoutWhiteSpace(cpu).remove(u'%');
    if (share.isEmpty())
        return {};
    return {u"cpu:"_s + share + u'%'};
}
