/*
 * Turns the saved cells of a Docker alert row into an item for display, refreshes that item
 * against the engine on request, and answers the container and project lists. item() picks a
 * builder by kind and needs nothing but the saved row; detail() starts from the same result and
 * appends what the container is now. Both methods that talk to the engine turn a missing or
 * refused socket into the not running error with the socket's display name. Log text becomes HTML
 * in one place, logBlock().
 */
#include "LocalDev/DockerItems.h"

#include "LocalDev/DockerMonitors.h"
#include "LocalDev/DockerProvider.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Transports/UnixSocketHTTP.h"

#include <QtCore/QMap>
#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;

namespace {

using DockerFact = ItemDetail::Fact;

// An absent or empty value adds no fact, so the builders can pass every cell without checking it
// and no label appears without a value.
void dockerAddFact(QList<DockerFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append(DockerFact{label, *value});
}

const QString dockerRowSentence = u"This alert's row does not say which container it is."_s;

} // namespace

QString DockerItems::logBlock(const QString &text)
{
    // Controls go first, then the ampersand ahead of the other characters: "<" becomes "&lt;", and
    // an ampersand pass after that would turn it into "&amp;lt;".
    QString html = DockerRows::plain(text);
    html.replace(u'&', u"&amp;"_s);
    html.replace(u'<', u"&lt;"_s);
    html.replace(u'>', u"&gt;"_s);
    html.replace(u'"', u"&quot;"_s);
    return u"<pre>"_s + html + u"</pre>"_s;
}

ItemDetail DockerItems::down(const SavedFields &row, const QString &container, const QString &problem)
{
    ItemDetail item;
    item.reference = row[u"PROJECT"_s].value_or(u"Docker"_s);
    item.title = container;
    item.state = problem;
    // The problem is compared as saved text, so these words must stay the same as those from
    // DockerProblems::text(). A reworded problem would fall through to the failed tone.
    item.tone = problem == u"unhealthy"_s || problem == u"restarting"_s ? ItemDetail::Tone::warning
                                                                         : ItemDetail::Tone::failed;
    item.date = row.date(u"SINCE"_s, QTimeZone::systemTimeZone());
    const std::optional<QString> exitCode = row[u"EXIT_CODE"_s];
    // One of the two cells is shown, MESSAGE before DETAIL. A crashed row has no message and its
    // detail is "exit 1", which the Exit code fact below already says, so it is left out; an out
    // of memory row's "over its 2 GB limit" differs from the exit text and is kept.
    if (const std::optional<QString> message = row[u"MESSAGE"_s]) {
        dockerAddFact(item.facts, problem == u"unhealthy"_s ? u"Health check"_s : u"Error"_s, message);
    } else if (const std::optional<QString> detail = row[u"DETAIL"_s];
               detail && !(exitCode && *detail == u"exit "_s + *exitCode)) {
        dockerAddFact(item.facts, u"Detail"_s, detail);
    }
    dockerAddFact(item.facts, u"Image"_s, row[u"IMAGE"_s]);
    dockerAddFact(item.facts, u"Project"_s, row[u"PROJECT"_s]);
    dockerAddFact(item.facts, u"Exit code"_s, exitCode);
    // DockerRows::down() writes no SINCE cell for restarting and failed to start, so such items
    // have neither a date nor this fact.
    if (item.date)
        dockerAddFact(item.facts, u"Since"_s,
                      DateFormatter(u"d MMM yyyy, HH:mm"_s, QTimeZone::systemTimeZone()).string(*item.date));
    dockerAddFact(item.facts, u"Ports"_s, row[u"PORTS"_s]);
    if (const std::optional<QString> logs = row[u"LOGS"_s])
        item.bodyHTML = logBlock(*logs);
    if (exitCode)
        item.glance = QStringList{u"exit "_s + *exitCode};
    item.remoteImages = true;
    // The item shows what the row saved when the alert was raised; detail() sets this to true on
    // its own copy.
    item.isLive = false;
    return item;
}

ItemDetail DockerItems::usage(const SavedFields &row, const QString &container, const QString &rule)
{
    ItemDetail item;
    item.reference = row[u"PROJECT"_s].value_or(u"Docker"_s);
    item.title = container;
    item.state = rule;
    item.tone = ItemDetail::Tone::warning;
    dockerAddFact(item.facts, u"Use"_s, row[u"VALUE"_s]);
    dockerAddFact(item.facts, u"Image"_s, row[u"IMAGE"_s]);
    dockerAddFact(item.facts, u"Project"_s, row[u"PROJECT"_s]);
    // The measured use serves twice, as a fact and as the glance text.
    if (const std::optional<QString> value = row[u"VALUE"_s])
        item.glance = QStringList{*value};
    item.remoteImages = true;
    item.isLive = false;
    return item;
}

QString DockerItems::state(const DockerContainer &c)
{
    // Health is added only while running and the exit code only once the container has ended, so a
    // leftover exit code never shows beside "running". Any other status, such as "paused", is
    // shown as the engine words it, less its controls.
    if (c.status == u"running"_s)
        return c.health ? u"running \u00B7 "_s + DockerRows::plain(*c.health) : u"running"_s;
    if (c.status == u"exited"_s || c.status == u"dead"_s)
        return c.status + u" ("_s + QString::number(c.exitCode) + u')';
    return DockerRows::plain(c.status);
}

// ---------------------------------------------------------------- the provider's side

std::optional<ItemDetail> DockerProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const SavedFields row(fields);
    const std::optional<QString> container = row[u"CONTAINER"_s];
    if (!container)
        return std::nullopt;
    // down() and usage() here are the provider's own kinds, not the builders of the same name in
    // DockerItems. A row without the cell its kind needs (PROBLEM or RULE) gives no item, and so
    // does an unknown kind.
    if (kind == down().id) {
        if (const std::optional<QString> problem = row[u"PROBLEM"_s])
            return DockerItems::down(row, *container, *problem);
        return std::nullopt;
    }
    if (kind == usage().id) {
        if (const std::optional<QString> rule = row[u"RULE"_s])
            return DockerItems::usage(row, *container, *rule);
    }
    return std::nullopt;
}

ItemDetail DockerProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                  const std::optional<QString> &connector) const
{
    // The row is checked in full before the socket is looked up, so a row that lacks its cells
    // fails with the same sentence whether or not Docker is running.
    std::optional<ItemDetail> saved = item(fields, kind);
    if (!saved)
        throw DockerError::invalid(dockerRowSentence);
    const std::optional<QString> id = SavedFields(fields)[u"ID"_s];
    if (!id)
        throw DockerError::invalid(dockerRowSentence);
    const DockerSocket found = socket(connector);
    ItemDetail item = std::move(*saved);
    item.isLive = true;
    try {
        const std::optional<DockerContainer> now = m_source->container(*id, found.path);
        // A container that is gone is an answer, not an error: the saved facts and logs stay and
        // "Now: Removed" joins them.
        if (!now) {
            item.facts.append({u"Now"_s, u"Removed"_s});
            return item;
        }
        item.facts.append({u"Now"_s, DockerItems::state(*now)});
        if (kind == down().id) {
            // Logs that cannot be read now (too large, a driver that keeps
            // none) leave the saved ones and say so.
            try {
                const QString logs = m_source->logs(*now, found.path);
                QString text = logs;
                // Only line breaks are cut from the ends, so the first line keeps its indentation.
                // Text that is blank after that does not replace the saved logs.
                while (text.startsWith(u'\n') || text.startsWith(u'\r'))
                    text.remove(0, 1);
                while (text.endsWith(u'\n') || text.endsWith(u'\r'))
                    text.chop(1);
                if (!Text::trimmedWhitespaceAndNewlines(text).isEmpty())
                    item.bodyHTML = DockerItems::logBlock(text);
            } catch (const UnixSocketError &error) {
                // A lost engine is not a log problem. Rethrowing leaves the inner try altogether,
                // so the outer handler gets the error and reports Docker as not running.
                if (error.kind() == UnixSocketError::Kind::missing || error.kind() == UnixSocketError::Kind::refused)
                    throw;
                item.facts.append({u"Logs"_s, u"Unavailable: "_s + error.message()});
            } catch (const DockerError &error) {
                item.facts.append({u"Logs"_s, u"Unavailable: "_s + error.message()});
            }
        }
        return item;
    } catch (const UnixSocketError &error) {
        if (error.kind() == UnixSocketError::Kind::missing || error.kind() == UnixSocketError::Kind::refused)
            throw DockerError::notRunning(found.display);
        throw;
    }
}

QList<Choice> DockerProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const DockerSocket found = socket(connector);
    QList<DockerContainer> containers;
    try {
        containers = m_source->containers(found.path);
    } catch (const UnixSocketError &error) {
        if (error.kind() == UnixSocketError::Kind::missing || error.kind() == UnixSocketError::Kind::refused)
            throw DockerError::notRunning(found.display);
        throw;
    }
    QList<Choice> choices;
    if (list.name == u"containers"_s) {
        for (const DockerContainer &c : containers)
            choices.append(Choice{c.name, c.name, DockerRows::plain(c.image) + u" \u00B7 "_s + DockerItems::state(c)});
        return choices;
    }
    if (list.name == u"projects"_s) {
        // The map keeps its keys sorted, so projects are listed in name order, and a new key
        // starts at zero. Containers without a project are not counted; three in "shop" give "3
        // containers".
        QMap<QString, qsizetype> counts;
        for (const DockerContainer &c : containers)
            if (c.project)
                ++counts[*c.project];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            choices.append(Choice{it.key(), it.key(),
                                  QString::number(it.value()) + (it.value() == 1 ? u" container"_s : u" containers"_s)});
        return choices;
    }
    // An unknown list name is refused only after the engine has answered, so a socket error is
    // reported ahead of it.
    throw DockerError::invalid(u"There is no list of "_s + list.name + u'.');
}
