/*
 * Keeps a list of tokens, the text being typed and the known choices, and derives prompt and
 * suggestions from them. Typed text enters through edit, which calls commit once it holds a
 * separator; commit splits it, maps the pieces to ids and hands the new list to setTokens. The
 * setters signal just real changes, and the constructor's connections pass those on to the derived
 * properties.
 */
#include "Settings/Kit/TokenFieldModel.h"

#include "Connectors/Choices.h"

#include <QtCore/QVariantMap>

// The prompt and the suggestions are computed when read and hold no state, so each signal their
// inputs send must be forwarded here. An input added to either needs its own connection, or
// bindings would show old results.
TokenFieldModel::TokenFieldModel(QObject *parent) : QObject(parent)
{
    connect(this, &TokenFieldModel::tokensChanged, this, &TokenFieldModel::suggestionsChanged);
    connect(this, &TokenFieldModel::tokensChanged, this, &TokenFieldModel::promptChanged);
    connect(this, &TokenFieldModel::placeholderChanged, this, &TokenFieldModel::promptChanged);
    connect(this, &TokenFieldModel::textChanged, this, &TokenFieldModel::suggestionsChanged);
    connect(this, &TokenFieldModel::choicesChanged, this, &TokenFieldModel::suggestionsChanged);
}

void TokenFieldModel::setTokens(const QStringList &tokens)
{
    if (tokens == m_tokens)
        return;
    m_tokens = tokens;
    Q_EMIT tokensChanged();
}

void TokenFieldModel::setChoices(const QList<Choice> &choices)
{
    if (choices == m_choices)
        return;
    m_choices = choices;
    Q_EMIT choicesChanged();
}

QVariantList TokenFieldModel::choicesList() const
{
    QVariantList list;
    for (const Choice &choice : m_choices)
        list.append(QVariantMap{{QStringLiteral("id"), choice.id},
                                {QStringLiteral("title"), choice.title},
                                {QStringLiteral("detail"), choice.detail.value_or(QString())}});
    return list;
}

// A missing key reads as an empty string. An empty detail becomes no detail, the reverse of
// choicesList, which writes a missing detail as an empty string.
void TokenFieldModel::setChoicesList(const QVariantList &list)
{
    QList<Choice> choices;
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        const QString detail = map.value(QStringLiteral("detail")).toString();
        choices.append({map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("title")).toString(),
                        detail.isEmpty() ? std::nullopt : std::optional<QString>(detail)});
    }
    setChoices(choices);
}

// Affects how text is split from now on; text already typed stays until the next edit or commit.
void TokenFieldModel::setSearches(bool searches)
{
    if (searches == m_searches)
        return;
    m_searches = searches;
    Q_EMIT searchesChanged();
}

void TokenFieldModel::setPlaceholder(const QString &placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    Q_EMIT placeholderChanged();
}

QList<Choice> TokenFieldModel::suggestions() const
{
    // The cut comes after matching, so the six shown are the first six that matched.
    return Choices::suggestions(m_choices, m_text, m_tokens).mid(0, shownSuggestions);
}

QVariantList TokenFieldModel::suggestionsList() const
{
    QVariantList list;
    for (const Choice &choice : suggestions())
        list.append(QVariantMap{{QStringLiteral("id"), choice.id},
                                {QStringLiteral("title"), choice.title},
                                {QStringLiteral("detail"), choice.detail.value_or(QString())}});
    return list;
}

QString TokenFieldModel::label(const QString &token) const
{
    // If two choices share an id, the first one's title wins.
    for (const Choice &choice : m_choices)
        if (choice.id == token)
            return choice.title;
    return token;
}

bool TokenFieldModel::isSeparator(QChar c) const
{
    return c == QLatin1Char(',') || (!m_searches && c.isSpace());
}

void TokenFieldModel::edit(const QString &text)
{
    setText(text);
    if (std::any_of(text.begin(), text.end(), [this](QChar c) { return isSeparator(c); }))
        commit();
    // Sent after a possible commit, so it carries the text that remains, not the one passed in.
    Q_EMIT typed(m_text);
}

// Without searching, "a, b" splits at the comma and the space into "a", an empty piece and "b",
// and the empty one is dropped. With searching, "Q3 planning, x" gives "Q3 planning" and " x",
// which is then trimmed. Empty text adds nothing.
void TokenFieldModel::commit()
{
    QStringList pieces;
    QString piece;
    for (const QChar c : m_text) {
        if (isSeparator(c)) {
            pieces.append(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    // The text after the last separator is a piece too; on Return it is often the whole text.
    pieces.append(piece);
    setText(QString());
    QStringList tokens = m_tokens;
    for (QString each : pieces) {
        // A searching field keeps inner spaces but not the ones around a comma.
        if (m_searches)
            each = each.trimmed();
        if (each.isEmpty())
            continue;
        const QString id = Choices::idFor(each, m_choices);
        // Compared after mapping to an id, so a title typed for a choice already present adds no
        // second token.
        if (!tokens.contains(id))
            tokens.append(id);
    }
    setTokens(tokens);
}

bool TokenFieldModel::backspace()
{
    // Typed text takes precedence: while there is some, no token is touched.
    if (!m_text.isEmpty() || m_tokens.isEmpty())
        return false;
    QStringList tokens = m_tokens;
    tokens.removeLast();
    setTokens(tokens);
    return true;
}

void TokenFieldModel::remove(const QString &token)
{
    QStringList tokens = m_tokens;
    tokens.removeAll(token);
    setTokens(tokens);
}

// The typed text was a means to find the suggestion, so it is cleared even if the id is already a
// token.
void TokenFieldModel::choose(const QString &id)
{
    setText(QString());
    if (!m_tokens.contains(id))
        setTokens(m_tokens + QStringList{id});
}

void TokenFieldModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

#include "moc_TokenFieldModel.cpp"
