#pragma once
// The monitor editor's forms for the four local dev kinds: a body read into
// fields as typed, and written back. Values are not judged here; the query
// reader reports them when it reads the saved body.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace LocalDevForms {
// "port:" and the ports text without white space; "port:any" when empty.
QString portWord(const QString &ports);
} // namespace LocalDevForms

struct LocalDevConflictsForm {
    QString ports;

    static std::optional<LocalDevConflictsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LocalDevConflictsForm &) const = default;
};

struct LocalDevPortsForm {
    QString ports;
    QStringList programs;

    static std::optional<LocalDevPortsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LocalDevPortsForm &) const = default;
};

struct LocalDevDownForm {
    QString target = QStringLiteral("port"); // "url" selects url, anything else port
    QString port;
    QString url;

    static std::optional<LocalDevDownForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LocalDevDownForm &) const = default;
};

struct LocalDevHeavyForm {
    QString memory;
    QString cpu; // without its "%"
    QStringList programs;

    static std::optional<LocalDevHeavyForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const LocalDevHeavyForm &) const = default;
};
