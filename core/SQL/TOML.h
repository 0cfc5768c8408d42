#pragma once
// A reader for the small part of TOML that the Snowflake command-line tool's
// configuration files use: tables with dotted, bare or quoted names and
// one-line key/value pairs holding strings, integers, floats or booleans.
// It never fails: what it cannot use becomes one warning sentence per line
// or section, and a multi-line construct it does not support is passed over
// whole, so one odd value never spoils the lines after it.

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

class TOMLDocument {
public:
    class Value {
    public:
        enum class Kind { string, integer, floatingPoint, boolean };

        // An empty string.
        Value() : m_value(QString()) {}

        static Value string(QString text) { return Value(std::move(text)); }
        static Value integer(qint64 number) { return Value(number); }
        // Always finite: the reader refuses inf and nan.
        static Value floatingPoint(double number) { return Value(number); }
        static Value boolean(bool flag) { return Value(flag); }

        Kind kind() const { return static_cast<Kind>(m_value.index()); }

        // The text of a string; nothing for the other kinds.
        std::optional<QString> stringValue() const;
        // The number of an integer, or of a string holding a decimal integer
        // with an optional sign; nothing for floats and booleans.
        std::optional<qint64> intValue() const;
        std::optional<double> floatValue() const;
        std::optional<bool> boolValue() const;

        bool operator==(const Value &) const = default;

    private:
        template <typename T>
        explicit Value(T v) : m_value(std::move(v)) {}
        std::variant<QString, qint64, double, bool> m_value;
    };

    using Table = QMap<QString, Value>;
    using Path = QStringList;

    // Reads the whole text. The root table (empty path) is always present.
    explicit TOMLDocument(QStringView text);

    // The table at that path, or nothing.
    std::optional<Table> table(const Path &path) const;

    QMap<Path, Table> tables;
    // One sentence per refused line or section, in line order.
    QStringList warnings;

    bool operator==(const TOMLDocument &) const = default;
};
