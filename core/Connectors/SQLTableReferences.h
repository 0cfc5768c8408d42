#pragma once
// Reads the names of the tables a SQL statement reads, so a monitor can show
// them and qualify them with its connector's database and schema. A light
// scanner, not a parser: it never fails, text it cannot read yields fewer
// names.

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <optional>

namespace SQLTables {

struct Token {
    enum class Kind { word, dot, open, close, other };
    Kind kind = Kind::other;
    QString text; // only for words; a double-quoted identifier keeps its quotes

    static Token word(QString text) { return Token{Kind::word, std::move(text)}; }
    static Token dot() { return Token{Kind::dot, {}}; }
    static Token open() { return Token{Kind::open, {}}; }
    static Token close() { return Token{Kind::close, {}}; }
    static Token other() { return Token{Kind::other, {}}; }

    bool operator==(const Token &) const = default;
};

// Keywords after which "(" is the statement's structure, not a function call.
const QSet<QString> &structuralWords();
// Keywords that can follow FROM or JOIN without naming a table.
const QSet<QString> &skippedWords();

// The text without comments and with every string literal replaced by ''.
QString stripped(QStringView sql);
QList<Token> tokenize(QStringView stripped);
// The upper-cased names the statement defines itself with WITH name AS (...).
QSet<QString> commonTableExpressions(const QList<Token> &tokens);

// Table names as written, without repeats (ignoring case), in order of first
// mention.
QStringList referenced(QStringView sql);

// The name completed with the schema and database, upper-cased when asked
// (double-quoted parts keep their case).
QString qualified(QStringView name, const std::optional<QString> &database,
                  const std::optional<QString> &schema, bool upperCased);

} // namespace SQLTables
