#pragma once
// Lists of values only the service knows (workspaces, projects, calendars),
// how providers answer them, and how pickers filter, resolve and flag them.

#include "Connectors/Connectors.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class JSONValue;

// Which list a provider is asked for; also the key of a cache of loaded lists.
struct ChoiceList {
    QString name;   // each provider defines its own list names
    QString search; // typed so far, for lists the service searches; may be empty
    QMap<QString, QString> within; // other fields' values that narrow the list

    ChoiceList(QString name, QString search, QMap<QString, QString> within)
        : name(std::move(name)), search(std::move(search)), within(std::move(within)) {}

    bool operator==(const ChoiceList &) const = default;
};
size_t qHash(const ChoiceList &list, size_t seed = 0) noexcept;

// A provider that fills pickers; inherited beside ConnectorProvider. Blocks,
// so called off the main thread; fails with the provider's error.
class ChoiceListing {
public:
    virtual ~ChoiceListing();
    virtual QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const = 0;
};

// A provider that fetches a sample answer for the JSON path picker.
class JSONSampling {
public:
    virtual ~JSONSampling();
    virtual JSONValue sample(const QString &address, const std::optional<QString> &connector) const = 0;
};

namespace Choices {

// The offered choices, in order, without the excluded ids (letter case
// counts), whose title or else id contains the typed text (trimmed of spaces
// and tabs) ignoring letter case; every remaining one for a blank text.
QList<Choice> suggestions(const QList<Choice> &offered, const QString &typed, const QStringList &excluding);
// The id of the first choice whose title equals the text ignoring letter
// case; the text itself when none does.
QString idFor(const QString &text, const QList<Choice> &offered);
// The saved ids, in order and their own case, that no offered id matches
// ignoring letter case.
QStringList unlisted(const QStringList &saved, const QList<Choice> &offered);

} // namespace Choices
