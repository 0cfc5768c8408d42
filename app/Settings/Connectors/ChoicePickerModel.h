#pragma once
// The choice pickers' machinery, for the connector form and the monitor
// editor's field views alike.
//
// `ChoiceSource` says where lists come from: a provider that lists choices
// and the connector the monitor uses. `ChoicePickerModel` is one control's
// list: it loads `list` (narrowed by `search` and scoped by `within`) from
// its source off the main thread, keeps the chosen values' entries when a
// new answer lacks them, reports a failed load as a problem line under which
// the user types values instead, and shares answers: every picker asking
// the same provider and connector for the same list within a few minutes
// gets the one answer, and a second asker while a load runs waits for it.
// A typed search is sent only once typing pauses for 0.3 seconds on the
// injected clock (`tick` runs on a timer, and in tests after moving it).

#include "Connectors/ConnectorProviders.h"
#include "Connectors/Choices.h"
#include "Support/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

struct ChoiceAnswer;

class ChoiceSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the form or editor that hosts the pickers")
    Q_PROPERTY(QString connector READ connectorName CONSTANT)
public:
    ChoiceSource(ConnectorRegistry::ProviderPointer provider, std::optional<QString> connector,
                 QObject *parent = nullptr);
    // None when the provider offers no lists.
    const ChoiceListing *listing() const;
    const ConnectorRegistry::ProviderPointer &provider() const { return m_provider; }
    const std::optional<QString> &connector() const { return m_connector; }
    QString connectorName() const { return m_connector.value_or(QString()); }

    // Forgets every shared answer (tests, and a connector that changed).
    static void forgetAnswers();

private:
    ConnectorRegistry::ProviderPointer m_provider;
    std::optional<QString> m_connector;
};

class ChoicePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChoiceSource *source READ source WRITE setSource NOTIFY keyChanged)
    Q_PROPERTY(QString list READ list WRITE setList NOTIFY keyChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY keyChanged)
    Q_PROPERTY(QVariantMap within READ within WRITE setWithin NOTIFY keyChanged)
    Q_PROPERTY(QStringList kept READ kept WRITE setKept NOTIFY keptChanged)
    Q_PROPERTY(QVariantList choices READ choiceItems NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    static constexpr qint64 searchPauseMs = 300;
    static constexpr qint64 answerLifeSeconds = 300;

    explicit ChoicePickerModel(QObject *parent = nullptr);
    ~ChoicePickerModel() override;

    ChoiceSource *source() const { return m_source; }
    void setSource(ChoiceSource *source);
    QString list() const { return m_list; }
    void setList(const QString &list);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QVariantMap within() const;
    void setWithin(const QVariantMap &within);
    QStringList kept() const { return m_kept; }
    void setKept(const QStringList &kept);
    void setClock(std::shared_ptr<const Clock> clock) { m_clock = std::move(clock); }

    const QList<Choice> &choices() const { return m_choices; }
    QVariantList choiceItems() const;
    QString problem() const { return m_problem; }
    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }

    // The single picker's menu: the empty value labelled `none`, then the
    // selection when no choice's id equals it exactly, then the choices
    // ("title · detail" when there is a detail).
    Q_INVOKABLE QVariantList menuOptions(const QString &selection, const QString &none) const;
    // The values no loaded choice matches, ignoring letter case.
    Q_INVOKABLE QStringList unlisted(const QStringList &values) const;
    // The choices that match the typed text, without those already chosen.
    Q_INVOKABLE QVariantList suggestions(const QString &typed, const QStringList &chosen) const;
    // Starts a load that waited for typing to pause, once the clock says so.
    Q_INVOKABLE void tick();
    // Loads again now, asking the provider afresh.
    Q_INVOKABLE void reload();

    // "Couldn't load the list: " + sentence + " Type the values instead."
    static QString problemSentence(const QString &message);
    // The new list: the answer, then the old choices still chosen that the
    // answer lacks, in their old order.
    static QList<Choice> merged(const QList<Choice> &answer, const QList<Choice> &old, const QStringList &kept);

Q_SIGNALS:
    void keyChanged();
    void keptChanged();
    void changed();

private:
    void keyDidChange();
    void start(bool fresh);
    void apply(quint64 generation, const ChoiceAnswer &answer);
    QDateTime now() const;

    ChoiceSource *m_source = nullptr;
    QString m_list;
    QString m_search;
    QMap<QString, QString> m_within;
    QStringList m_kept;
    std::shared_ptr<const Clock> m_clock;
    QList<Choice> m_choices;
    QString m_problem;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_completed = false;
    quint64 m_generation = 0;
    std::optional<QDateTime> m_due;
    QTimer m_ticker;
};
