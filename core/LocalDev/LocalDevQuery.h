#pragma once
// A local dev monitor's body, such as "port:3000-9999 program:node" or
// "memory:4GB cpu:90%", read for one of the four local dev kinds. Pure
// string work; refusals are LocalDevError sentences saying what to write.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

class KeyValueFilters;

enum class LocalDevMonitor { conflicts, ports, down, heavy };

namespace LocalDevMonitors {
// "localdev.conflicts", "localdev.ports", "localdev.down", "localdev.heavy".
QString kindID(LocalDevMonitor monitor);
std::optional<LocalDevMonitor> fromKind(const QString &kind);
} // namespace LocalDevMonitors

struct PortSet {
    struct Range {
        int low = 0;
        int high = 0;
        bool operator==(const Range &) const = default;
    };

    bool isAny = true;
    QList<Range> ranges; // empty when any

    static PortSet any() { return {}; }
    static PortSet some(QList<Range> ranges) { return {false, std::move(ranges)}; }
    // "any", "3000", "3000,5432", "3000-3999". Throws LocalDevError::invalid.
    static PortSet fromWord(const QString &word);

    bool contains(int port) const;
    // "Every port", or "3000, 8000-8999".
    QString label() const;

    bool operator==(const PortSet &) const = default;
};

struct LocalDevQuery {
    struct Target {
        enum class Kind { port, url };
        Kind kind = Kind::port;
        int port = 0;
        QUrl url;

        static Target atPort(int port) { return {Kind::port, port, {}}; }
        static Target atURL(QUrl url) { return {Kind::url, 0, std::move(url)}; }

        // "localhost:3000", or the address's display form.
        QString label() const;

        bool operator==(const Target &) const = default;
    };

    PortSet ports;
    QStringList programs;
    std::optional<Target> target;
    std::optional<quint64> memory;
    std::optional<double> cpu;

    // Throws LocalDevError (unknownKind before the body is read, else invalid).
    static LocalDevQuery parse(const QString &kind, const QString &body);
    // The body's words under the kind's vocabulary, nothing more checked.
    static KeyValueFilters filters(const QString &kind, const QString &body);
    // A memory value in bytes ("4GB", "512mb", "1.5g"). Throws LocalDevError::invalid.
    static quint64 bytes(const QString &value);
    // A CPU value ("90%" or "90"), above 0. Throws LocalDevError::invalid.
    static double percent(const QString &value);

    bool operator==(const LocalDevQuery &) const = default;
};
