#pragma once
// The connector form's rules that need no view: how a provider's fields are
// gathered into cards and lines, the texts of the adding page's header, the
// options of a choice field, what the footer says, and the words of a
// connector row's token state.

#include "Connectors/Connectors.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class ConnectorProvider;

namespace ConnectorFormRules {

struct Card {
    QString title;
    QList<QList<ConnectorField>> lines;
    bool operator==(const Card &) const = default;
};

// Fields gathered by group: a group stands where its first field stands.
QList<Card> cards(const QList<ConnectorField> &fields);
// At most two fields side by side; a secret, a date, or a field whose hint
// is longer than 60 characters stands alone.
QList<QList<ConnectorField>> lines(const QList<ConnectorField> &fields);

// "New GitHub connector" (the provider id itself when the catalogue lacks it).
QString addingTitle(const QString &providerID);
// "Where it is, and what signs in to it." unless the provider keeps no secret.
QString addingSubtitle(const ConnectorProvider *provider);

struct Option {
    QString value;
    QString label;
    bool operator==(const Option &) const = default;
};
// The empty value first (labelled with the placeholder, or "None"), then one
// option per choice, "title · detail" when it has a detail.
QList<Option> choiceOptions(const ConnectorField &field);

struct Footer {
    QString message; // empty: none
    QString symbol;
    bool isError = false;
    bool operator==(const Footer &) const = default;
};
Footer footer(const std::optional<QString> &saveError, const std::optional<QString> &problem,
              const std::optional<QString> &storageNote);

// The secret a provider keeps, as a noun ("token", "password", "key",
// "secret"); none when it keeps no secret.
std::optional<QString> secretNoun(const QList<ConnectorField> &fields);

struct TokenState {
    QString text;
    QString tint; // "error", "warning", "ok"
    QString help;
    bool operator==(const TokenState &) const = default;
};
// The token-state capsule of a connector row: refused first, then the
// connector's problem ("Needs " + what the provider really needs), else
// "Ready" with what it signs in with.
TokenState tokenState(const Connector &connector, bool refused, const QList<ConnectorField> &fields);

// "No monitors", "Used by 1 monitor", "Used by 12 monitors".
QString usage(qsizetype monitors);
// "1 connector", "3 connectors".
QString connectorCount(qsizetype count);
// What happens to the monitors and the secret (its noun; none when the
// provider keeps none) when the connector goes.
QString consequence(qsizetype monitors, bool isDefault, const std::optional<QString> &heir,
                    const std::optional<QString> &secret);
// The delete sheet's subtitle: the detail, else the catalogue name, else the id.
QString sheetSubtitle(const Connector &connector);

} // namespace ConnectorFormRules
