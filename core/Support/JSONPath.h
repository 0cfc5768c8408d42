#pragma once
// The path language of HTTP monitors: member names, array indexes (negative
// ones count from the end) and wildcards, written like "$.data.items[0].id"
// or "items[*].id". Filters and recursive descent are refused with a
// sentence that says how to write the path.

#include "Support/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

class JSONPath {
public:
    struct Step {
        enum class Kind { member, index, every };

        Kind kind = Kind::every;
        QString name;      // member
        qint64 position = 0; // index

        static Step member(QString name) { return {Kind::member, std::move(name), 0}; }
        static Step index(qint64 position) { return {Kind::index, {}, position}; }
        static Step every() { return {Kind::every, {}, 0}; }

        bool operator==(const Step &) const = default;
    };

    struct Match {
        QString path; // the concrete path of the match: "$.items[2].id"
        JSONValue value;
        bool operator==(const Match &) const = default;
    };

    QList<Step> steps;

    // The path with no steps: the whole value.
    JSONPath() = default;
    explicit JSONPath(QList<Step> steps) : steps(std::move(steps)) {}
    // Parses a path text; throws WebError::invalid with a sentence naming
    // the first problem.
    explicit JSONPath(QStringView text);

    // Every match in order: by the choice at the first wildcard, then the
    // second, array positions and member names (Unicode scalar order)
    // ascending. Never fails: a path that does not fit gives no matches.
    QList<Match> matches(const JSONValue &value) const;
    // The first match's value.
    std::optional<JSONValue> first(const JSONValue &value) const;

    // "$" and one piece per step: ".name" or "['name']", "[n]", "[*]".
    QString description() const;
    bool isWildcard() const;

    bool operator==(const JSONPath &) const = default;
};
