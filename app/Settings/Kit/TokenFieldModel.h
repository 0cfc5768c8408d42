#pragma once
// A field of removable tokens with typed text and suggestions from known
// choices. Typed text becomes tokens on Return, on a typed separator and when
// the field loses focus; a piece matching a choice's title becomes its id.
// A field that searches (its typed text is sent to a service as a search)
// takes only commas as separators, so "Q3 planning" stays one search.

#include "Connectors/Connectors.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

class TokenFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tokens READ tokens WRITE setTokens NOTIFY tokensChanged)
    Q_PROPERTY(QString text READ text WRITE edit NOTIFY textChanged)
    Q_PROPERTY(QVariantList choices READ choicesList WRITE setChoicesList NOTIFY choicesChanged)
    Q_PROPERTY(bool searches READ searches WRITE setSearches NOTIFY searchesChanged)
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder NOTIFY placeholderChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY promptChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestionsList NOTIFY suggestionsChanged)
public:
    static constexpr int shownSuggestions = 6;

    explicit TokenFieldModel(QObject *parent = nullptr);

    QStringList tokens() const { return m_tokens; }
    void setTokens(const QStringList &tokens);
    QString text() const { return m_text; }
    const QList<Choice> &choices() const { return m_choices; }
    void setChoices(const QList<Choice> &choices);
    QVariantList choicesList() const;
    void setChoicesList(const QVariantList &list);
    bool searches() const { return m_searches; }
    void setSearches(bool searches);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    // The text field's prompt: the placeholder until there is a token.
    QString prompt() const { return m_tokens.isEmpty() ? m_placeholder : QString(); }

    QList<Choice> suggestions() const;
    QVariantList suggestionsList() const;
    // A chip's label: the title of the token's choice, else the token.
    Q_INVOKABLE QString label(const QString &token) const;

    // The user changed the typed text: a separator in it commits first.
    Q_INVOKABLE void edit(const QString &text);
    // Return, or the field lost focus.
    Q_INVOKABLE void commit();
    // Backspace: removes the last token when nothing is typed; answers
    // whether the key was used.
    Q_INVOKABLE bool backspace();
    // A chip's remove button: every occurrence goes.
    Q_INVOKABLE void remove(const QString &token);
    // A suggestion was chosen.
    Q_INVOKABLE void choose(const QString &id);

Q_SIGNALS:
    void tokensChanged();
    void textChanged();
    void choicesChanged();
    void searchesChanged();
    void placeholderChanged();
    void promptChanged();
    void suggestionsChanged();
    // After every change of the typed text (empty after a commit).
    void typed(const QString &text);

private:
    bool isSeparator(QChar c) const;
    void setText(const QString &text);

    QStringList m_tokens;
    QString m_text;
    QList<Choice> m_choices;
    bool m_searches = false;
    QString m_placeholder;
};
