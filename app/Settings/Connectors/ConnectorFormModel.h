#pragma once
// The connector form of one provider: adds a new connector or edits a saved
// one. The fields, their cards, what a valid set of values is, the suggested
// name, the sign-in test and storing all come from the provider; the form
// keeps the typed values, shows the provider's verdict and its test's
// outcome, and saves.
//
// The sign-in test runs on a pool thread. Any change of a value, leaving the
// form or a new test drops the running one (its late answer is never shown);
// a test that gets no answer within its time-out ends with the reason. The
// time-out and the check of it read the injected clock: `tick` is called by
// a timer while a test runs, and by tests after moving the clock.

#include "Connectors/ConnectorProviders.h"
#include "Connectors/Connectors.h"
#include "Support/Clock.h"
#include "Support/Result.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ConnectorFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Connectors pane")
    Q_PROPERTY(QString provider READ providerID CONSTANT)
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
    Q_PROPERTY(QVariantMap values READ valueMap NOTIFY valuesChanged)
    // While editing: what an empty secret field says it does on save (keeps
    // the saved secret, or asks for it again and why); empty while adding.
    Q_PROPERTY(QString secretPlaceholder READ secretPlaceholder NOTIFY valuesChanged)
    Q_PROPERTY(bool editing READ isEditing CONSTANT)
    Q_PROPERTY(QString problem READ problemText NOTIFY stateChanged)
    Q_PROPERTY(QString footerMessage READ footerMessage NOTIFY stateChanged)
    Q_PROPERTY(QString footerSymbol READ footerSymbol NOTIFY stateChanged)
    Q_PROPERTY(bool footerIsError READ footerIsError NOTIFY stateChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
    Q_PROPERTY(bool showsDelete READ showsDelete CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(bool canTest READ canTest NOTIFY stateChanged)
    Q_PROPERTY(QString testState READ testState NOTIFY stateChanged)
    Q_PROPERTY(QString testNote READ testNote CONSTANT)
    Q_PROPERTY(QString testSummary READ testSummary NOTIFY stateChanged)
    Q_PROPERTY(QString testFailure READ testFailure NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap reach READ reach NOTIFY stateChanged)
public:
    static constexpr qint64 defaultTestTimeoutSeconds = 30;

    struct Options {
        ConnectorRegistry::ProviderPointer provider;
        std::optional<Connector> editing;
        // Saves an edited connector; throws with the sentence to show.
        std::function<void(const Connector &, const FormValues &)> update;
        bool hasDelete = false;
        QString cancelTitle = QStringLiteral("Cancel");
        std::shared_ptr<const Clock> clock;
        qint64 testTimeoutSeconds = defaultTestTimeoutSeconds;
    };

    explicit ConnectorFormModel(Options options, QObject *parent = nullptr);
    ~ConnectorFormModel() override;

    QString providerID() const;
    QVariantList cards() const;
    const FormValues &values() const { return m_values; }
    QVariantMap valueMap() const;
    QString secretPlaceholder() const;
    bool isEditing() const { return m_options.editing.has_value(); }
    std::optional<QString> problem() const;
    QString problemText() const { return problem().value_or(QString()); }
    QString footerMessage() const;
    QString footerSymbol() const;
    bool footerIsError() const;
    QString primaryTitle() const;
    QString cancelTitle() const { return m_options.cancelTitle; }
    bool showsDelete() const { return m_options.hasDelete; }
    bool canSave() const { return !problem().has_value(); }
    bool canTest() const { return !m_testing && !problem().has_value(); }
    QString testState() const;
    QString testNote() const;
    QString testSummary() const;
    QString testFailure() const;
    QVariantMap reach() const;
    const std::optional<Result<ConnectorIdentity>> &testResult() const { return m_testResult; }
    bool testing() const { return m_testing; }

    Q_INVOKABLE QString value(const QString &fieldID) const { return m_values.value(fieldID); }
    // Writes one field: implied values of a choice are merged in, and the
    // name follows the provider's suggestion until the user names it.
    Q_INVOKABLE void setValue(const QString &fieldID, const QString &text);
    Q_INVOKABLE void runTest();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel() { Q_EMIT cancelled(); }
    Q_INVOKABLE void requestDelete() { Q_EMIT deleteRequested(); }
    // Ends a test whose time-out passed on the clock.
    Q_INVOKABLE void tick();
    // Drops the running test (leaving the form).
    Q_INVOKABLE void stopTest();

Q_SIGNALS:
    void valuesChanged();
    void stateChanged();
    void saved();
    void cancelled();
    void deleteRequested();

private:
    void valuesDidChange();
    void finishTest(quint64 generation, Result<ConnectorIdentity> result);
    QString destination() const;
    QDateTime now() const;

    Options m_options;
    FormValues m_values;
    bool m_nameEdited = false;
    bool m_testing = false;
    quint64 m_testGeneration = 0;
    QDateTime m_testDeadline;
    std::optional<Result<ConnectorIdentity>> m_testResult;
    std::optional<QString> m_saveError;
    QTimer m_ticker;
    // The last answer of secretPlaceholder() and the values it was for: a
    // keystroke elsewhere does not ask the keyring again.
    mutable std::optional<std::pair<FormValues, QString>> m_secretPlaceholder;
};
