#include "Connectors/SQLTableReferences.h"

#include "Connectors/SQLCharacters.h"

#include <QtCore/QStack>

using namespace Qt::StringLiterals;

namespace SQLTables {

const QSet<QString> &structuralWords()
{
    static const QSet<QString> words{
        u"FROM"_s, u"JOIN"_s,  u"IN"_s,    u"EXISTS"_s, u"AS"_s,      u"ANY"_s,       u"ALL"_s,
        u"SOME"_s, u"WITH"_s,  u"UNION"_s, u"SELECT"_s, u"WHERE"_s,   u"ON"_s,        u"AND"_s,
        u"OR"_s,   u"NOT"_s,   u"LATERAL"_s, u"INTERSECT"_s, u"EXCEPT"_s, u"MINUS"_s, u"USING"_s,
    };
    return words;
}

const QSet<QString> &skippedWords()
{
    static const QSet<QString> words{u"LATERAL"_s, u"TABLE"_s, u"VALUES"_s, u"UNNEST"_s, u"SELECT"_s};
    return words;
}

QString stripped(QStringView sql)
{
    using SQLCharacters::Character;
    const QList<Character> chars = SQLCharacters::split(sql);
    const qsizetype n = chars.size();
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    while (i < n) {
        const Character &c = chars[i];
        if (c.is(u'-') && i + 1 < n && chars[i + 1].is(u'-')) {
            // A line comment: dropped up to its line break, which is kept.
            i += 2;
            while (i < n && !SQLCharacters::isLineFeed(chars[i], sql))
                ++i;
            continue;
        }
        if (c.is(u'/') && i + 1 < n && chars[i + 1].is(u'*')) {
            i += 2;
            while (i < n && !(chars[i].is(u'*') && i + 1 < n && chars[i + 1].is(u'/')))
                ++i;
            i = i < n ? i + 2 : n;
            out += u' ';
            continue;
        }
        if (c.is(u'\'')) {
            ++i;
            while (i < n) {
                if (chars[i].is(u'\'')) {
                    if (i + 1 < n && chars[i + 1].is(u'\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out += u" ''"_s;
            continue;
        }
        out += sql.mid(c.start, c.length);
        ++i;
    }
    return out;
}

QList<Token> tokenize(QStringView text)
{
    using SQLCharacters::Character;
    const QList<Character> chars = SQLCharacters::split(text);
    const qsizetype n = chars.size();
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < n) {
        const Character &c = chars[i];
        if (SQLCharacters::isWhiteSpace(c.first)) {
            ++i;
            continue;
        }
        if (SQLCharacters::isLetter(c.first) || c.is(u'_')) {
            const qsizetype begin = c.start;
            ++i;
            while (i < n
                   && (SQLCharacters::isLetter(chars[i].first) || SQLCharacters::isNumber(chars[i].first)
                       || chars[i].is(u'_') || chars[i].is(u'$')))
                ++i;
            const qsizetype end = i < n ? chars[i].start : text.size();
            tokens.append(Token::word(text.mid(begin, end - begin).toString()));
            continue;
        }
        if (c.is(u'"')) {
            ++i;
            const qsizetype begin = i < n ? chars[i].start : text.size();
            while (i < n && !chars[i].is(u'"'))
                ++i;
            const qsizetype end = i < n ? chars[i].start : text.size();
            if (i < n)
                ++i;
            tokens.append(Token::word(u'"' + text.mid(begin, end - begin).toString() + u'"'));
            continue;
        }
        if (c.is(u'.'))
            tokens.append(Token::dot());
        else if (c.is(u'('))
            tokens.append(Token::open());
        else if (c.is(u')'))
            tokens.append(Token::close());
        else
            tokens.append(Token::other());
        ++i;
    }
    return tokens;
}

static bool isWord(const Token &t, QStringView upper)
{
    return t.kind == Token::Kind::word && t.text.compare(upper, Qt::CaseInsensitive) == 0;
}

QSet<QString> commonTableExpressions(const QList<Token> &tokens)
{
    QSet<QString> names;
    for (qsizetype i = 1; i + 2 < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.kind != Token::Kind::word || !isWord(tokens[i + 1], u"AS")
            || tokens[i + 2].kind != Token::Kind::open)
            continue;
        const Token &before = tokens[i - 1];
        if (isWord(before, u"WITH") || before.kind == Token::Kind::other)
            names.insert(t.text.toUpper());
    }
    return names;
}

QStringList referenced(QStringView sql)
{
    const QList<Token> tokens = tokenize(stripped(sql));
    const QSet<QString> ctes = commonTableExpressions(tokens);
    QStringList answer;
    QSet<QString> seen;
    QStack<bool> stack;
    const Token *previous = nullptr;
    const qsizetype n = tokens.size();
    for (qsizetype i = 0; i < n; previous = &tokens[i], ++i) {
        const Token &t = tokens[i];
        switch (t.kind) {
        case Token::Kind::open:
            stack.push(previous && previous->kind == Token::Kind::word
                       && !structuralWords().contains(previous->text.toUpper()));
            continue;
        case Token::Kind::close:
            if (!stack.isEmpty())
                stack.pop();
            continue;
        case Token::Kind::dot:
        case Token::Kind::other:
            continue;
        case Token::Kind::word:
            break;
        }
        const QString upper = t.text.toUpper();
        if (upper != u"FROM" && upper != u"JOIN")
            continue;
        if (!stack.isEmpty() && stack.top())
            continue;
        QStringList parts;
        qsizetype j = i + 1;
        if (j < n && tokens[j].kind == Token::Kind::word) {
            parts.append(tokens[j].text);
            ++j;
            while (j + 1 < n && tokens[j].kind == Token::Kind::dot && tokens[j + 1].kind == Token::Kind::word) {
                parts.append(tokens[j + 1].text);
                j += 2;
            }
        }
        if (parts.isEmpty())
            continue;
        if (j < n && tokens[j].kind == Token::Kind::open)
            continue;
        if (skippedWords().contains(parts.first().toUpper()))
            continue;
        if (parts.size() == 1 && ctes.contains(parts.first().toUpper()))
            continue;
        const QString name = parts.join(u'.');
        const QString key = name.toUpper();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        answer.append(name);
    }
    return answer;
}

QString qualified(QStringView name, const std::optional<QString> &database,
                  const std::optional<QString> &schema, bool upperCased)
{
    QStringList parts;
    for (QStringView part : name.split(u'.', Qt::SkipEmptyParts))
        parts.append(part.toString());
    if (parts.size() == 1 && schema)
        parts.prepend(*schema);
    if (parts.size() == 2 && database)
        parts.prepend(*database);
    if (upperCased) {
        for (QString &part : parts) {
            if (!part.startsWith(u'"'))
                part = part.toUpper();
        }
    }
    return parts.join(u'.');
}

} // namespace SQLTables
