/*
 * Keeps the values typed into one provider's form and turns them, with the provider's answers,
 * into what QML shows: cards, footer, test outcome. Edits go through setValue(), which ends in
 * valuesDidChange() so that no test result or save error outlives the values it was about.
 * problem() puts the current values to the provider on each call, and testing, saving and the
 * footer all depend on it. A sign-in test works on copies in a pool thread and posts its result to
 * the application's thread, where finishTest() accepts it only if its generation is still current.
 * The worker reads none of the form's members, so they need no lock.
 */
#include "Settings/Connectors/ConnectorFormModel.h"

#include "Settings/Connectors/ConnectorFormRules.h"
#include "Settings/Connectors/ProviderCatalogue.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Support/Text.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

namespace {

// Sign-in tests wait on the network: they get threads of their own, so a
// hanging server never holds a thread another part of the application waits
// for. A test past its time-out keeps its thread until the provider gives up.
QThreadPool &connectorTestPool()
{
    // Made on first use and never deleted: the destructor of a QThreadPool waits for its running
    // threads, so a hanging test could otherwise hold up the exit.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        // A fifth test waits in the queue while four run, and its time-out is already counting,
        // because runTest() sets the deadline before it hands the work over.
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
}

QString formFieldKind(const ConnectorField &field)
{
    using Type = ConnectorField::Kind::Type;
    switch (field.kind.type) {
    case Type::choice: return QStringLiteral("choice");
    case Type::text: return QStringLiteral("text");
    case Type::identifier: return QStringLiteral("identifier");
    case Type::secret: return QStringLiteral("secret");
    case Type::date: return QStringLiteral("date");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is added without a name here.
    return QStringLiteral("text");
}

// A missing detail becomes an empty string, so QML finds the same three keys in each item.
QVariantList formChoiceItems(const QList<Choice> &choices)
{
    QVariantList items;
    for (const Choice &choice : choices)
        items.append(QVariantMap{{QStringLiteral("id"), choice.id},
                                 {QStringLiteral("title"), choice.title},
                                 {QStringLiteral("detail"), choice.detail.value_or(QString())}});
    return items;
}

} // namespace

ConnectorFormModel::ConnectorFormModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    // now() uses the clock without a check, so one has to be set here.
    if (!m_options.clock)
        m_options.clock = SystemClock::shared();
    // The timer runs only during a test. At this interval a 30 second time-out is noticed at
    // roughly 30 to 30.5 seconds.
    m_ticker.setInterval(500);
    connect(&m_ticker, &QTimer::timeout, this, &ConnectorFormModel::tick);
    // When the provider returns no saved values, the form opens with just the connector's name.
    // Marking the name as edited keeps setValue() from replacing it with a suggestion.
    if (m_options.editing && m_options.provider) {
        const auto saved = m_options.provider->valuesOf(m_options.editing->name);
        m_values = saved.value_or(FormValues{{QStringLiteral("name"), m_options.editing->name}});
        m_nameEdited = true;
    }
}

// A worker that is still running is not interrupted. Its queued answer later finds the QPointer
// null and is dropped.
ConnectorFormModel::~ConnectorFormModel()
{
    stopTest();
}

QString ConnectorFormModel::providerID() const
{
    return m_options.provider ? m_options.provider->id() : QString();
}

QDateTime ConnectorFormModel::now() const
{
    return m_options.clock->now();
}

// Builds nested lists: cards hold lines, lines hold fields. The property is CONSTANT, so bindings
// do not read it again; the secret placeholder, which can change with the values, therefore also
// has a property of its own that notifies.
QVariantList ConnectorFormModel::cards() const
{
    if (!m_options.provider)
        return {};
    const auto entry = ProviderEntry::named(m_options.provider->id());
    QVariantList result;
    for (const ConnectorFormRules::Card &card : ConnectorFormRules::cards(m_options.provider->formFields())) {
        QVariantList lines;
        for (const QList<ConnectorField> &line : card.lines) {
            QVariantList fields;
            for (const ConnectorField &field : line) {
                QString placeholder = field.placeholder;
                // Without a catalogue entry, a secret field keeps the provider's own placeholder
                // even while editing.
                if (field.kind.type == ConnectorField::Kind::Type::secret && isEditing() && entry)
                    placeholder = secretPlaceholder();
                QVariantList options;
                if (field.kind.type == ConnectorField::Kind::Type::choice)
                    for (const ConnectorFormRules::Option &option : ConnectorFormRules::choiceOptions(field))
                        options.append(QVariantMap{{QStringLiteral("value"), option.value},
                                                   {QStringLiteral("label"), option.label}});
                // The name is locked while editing because the saved connector is looked up by it,
                // both for its values and for its secrets.
                fields.append(QVariantMap{
                    {QStringLiteral("id"), field.id},
                    {QStringLiteral("label"), field.label},
                    {QStringLiteral("placeholder"), placeholder},
                    {QStringLiteral("hint"), field.hint.value_or(QString())},
                    {QStringLiteral("kind"), formFieldKind(field)},
                    {QStringLiteral("options"), options},
                    {QStringLiteral("helpURL"), field.helpURL ? field.helpURL->toString() : QString()},
                    {QStringLiteral("disabled"), isEditing() && field.id == QLatin1String("name")},
                });
            }
            // The explicit QVariant keeps the line as one nested element. Appending the list
            // itself would pick the overload that joins lists and would flatten the fields into
            // `lines`.
            lines.append(QVariant(fields));
        }
        result.append(QVariantMap{{QStringLiteral("title"), card.title}, {QStringLiteral("lines"), lines}});
    }
    return result;
}

QString ConnectorFormModel::secretPlaceholder() const
{
    if (!isEditing() || !m_options.provider)
        return {};
    // What saving with the secret fields left empty would send: the saved
    // secret, nothing (the keyring is locked or lacks it), or a refusal
    // (the address changed since the secret was saved).
    FormValues probe = m_values;
    QStringList secrets;
    for (const ConnectorField &field : m_options.provider->fields())
        if (field.kind.type == ConnectorField::Kind::Type::secret) {
            probe.insert(field.id, QString());
            secrets << field.id;
        }
    // The secrets are blank in the key, so typing in a secret field finds the stored answer, while
    // a change of any other value asks the provider again. Failures are stored like other answers.
    if (m_secretPlaceholder && m_secretPlaceholder->first == probe)
        return m_secretPlaceholder->second;
    const QString unreadable = QStringLiteral("Type it again: the keyring did not give it");
    QString said;
    try {
        const FormValues kept = m_options.provider->keepingSecrets(probe, m_options.editing->name);
        // One missing secret is enough to ask for typing again: with two secret fields and one
        // kept value, `all` is false. With no secret fields it is true.
        const bool all = std::all_of(secrets.cbegin(), secrets.cend(),
                                     [&](const QString &id) { return !kept.value(id).isEmpty(); });
        const auto entry = ProviderEntry::named(m_options.provider->id());
        said = !all ? unreadable : entry ? entry->keptSecret : QStringLiteral("Stored in keyring, leave blank to keep");
    } catch (const SecretStoreError &) {
        said = unreadable;
    } catch (const std::exception &) {
        // The provider refuses to send the saved secret to another address.
        said = QStringLiteral("Type it again for the new address");
    }
    m_secretPlaceholder = std::pair{probe, said};
    return said;
}

QVariantMap ConnectorFormModel::valueMap() const
{
    QVariantMap map;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void ConnectorFormModel::setValue(const QString &fieldID, const QString &text)
{
    // The `contains` check matters because a missing field also reads as empty: setting it to an
    // empty string is a change the first time and nothing after that.
    if (!m_options.provider || (m_values.contains(fieldID) && m_values.value(fieldID) == text))
        return;
    m_values.insert(fieldID, text);
    // Implied values are written after the typed one and so win over it where both name the same
    // field. While editing, the saved name is put back into them first, so a choice cannot rename
    // the connector.
    if (auto implied = m_options.provider->valuesChoosing(text, fieldID)) {
        if (m_options.editing)
            implied->insert(QStringLiteral("name"), m_options.editing->name);
        for (auto it = implied->cbegin(); it != implied->cend(); ++it)
            m_values.insert(it.key(), it.value());
        // Having made such a choice counts as naming the connector, so later edits no longer bring
        // in a suggested name.
        m_nameEdited = true;
    }
    if (fieldID == QLatin1String("name"))
        m_nameEdited = true;
    // Runs after the new value is stored, so the suggestion is based on it. A new connector's name
    // thus follows each edit until the user types one; from then on it stays as typed.
    if (!m_nameEdited && fieldID != QLatin1String("name"))
        m_values.insert(QStringLiteral("name"), m_options.provider->suggestedName(m_values));
    valuesDidChange();
}

// Both signals are needed: problem, footer and the can-save and can-test states derive from the
// values but notify through stateChanged.
void ConnectorFormModel::valuesDidChange()
{
    stopTest();
    m_testResult.reset();
    m_saveError.reset();
    Q_EMIT valuesChanged();
    Q_EMIT stateChanged();
}

std::optional<QString> ConnectorFormModel::problem() const
{
    if (!m_options.provider)
        return std::nullopt;
    try {
        // An edit returns here, before the search for a clashing name below, which would find the
        // connector being edited.
        if (m_options.editing)
            return m_options.provider->problemUpdating(m_options.editing->name, m_values);
        if (auto problem = m_options.provider->problemAdding(m_values))
            return problem;
        // Some providers leave a clashing name to the store, which refuses
        // it only when saving: say so before then.
        const QString name = Text::trimmedSpacesAndTabs(m_values.value(QStringLiteral("name")));
        // Letter case and outer blanks do not tell names apart: " Prod " clashes with a saved
        // "prod".
        for (const Connector &saved : m_options.provider->connectors())
            if (saved.name.compare(name, Qt::CaseInsensitive) == 0)
                return LocalConnectorError::nameTaken(name).message();
        return std::nullopt;
    } catch (const std::exception &error) {
        // Reading the saved secret can fail while checking an edit.
        return errorMessage(error);
    }
}

QString ConnectorFormModel::footerMessage() const
{
    const auto entry = m_options.provider ? ProviderEntry::named(m_options.provider->id()) : std::nullopt;
    return ConnectorFormRules::footer(m_saveError, problem(), entry ? std::optional(entry->storageNote) : std::nullopt)
        .message;
}

// The storage note is left out because it affects only the message; the symbol depends on the
// problem alone.
QString ConnectorFormModel::footerSymbol() const
{
    return ConnectorFormRules::footer(m_saveError, problem(), std::nullopt).symbol;
}

bool ConnectorFormModel::footerIsError() const
{
    return m_saveError.has_value();
}

QString ConnectorFormModel::primaryTitle() const
{
    return isEditing() ? QStringLiteral("Save") : QStringLiteral("Add Connector");
}

// A timed-out test holds an error result and reads as "failed". A dropped one reads as "none",
// since runTest() cleared the earlier result when it began.
QString ConnectorFormModel::testState() const
{
    if (m_testing)
        return QStringLiteral("testing");
    if (!m_testResult)
        return QStringLiteral("none");
    return m_testResult->ok() ? QStringLiteral("connected") : QStringLiteral("failed");
}

QString ConnectorFormModel::testNote() const
{
    return m_options.provider ? m_options.provider->testNote() : QString();
}

QString ConnectorFormModel::testSummary() const
{
    return m_testResult && m_testResult->ok() ? m_testResult->value().summary.join(QStringLiteral(" · ")) : QString();
}

QString ConnectorFormModel::testFailure() const
{
    return m_testResult && !m_testResult->ok() ? m_testResult->error().message : QString();
}

// Empty unless the last test succeeded and its identity carries a reach.
QVariantMap ConnectorFormModel::reach() const
{
    if (!m_testResult || !m_testResult->ok() || !m_testResult->value().reach)
        return {};
    const ConnectorReach &reach = *m_testResult->value().reach;
    return {{QStringLiteral("headline"), reach.headline},
            {QStringLiteral("items"), formChoiceItems(reach.items)},
            {QStringLiteral("hint"), reach.hint.value_or(QString())},
            {QStringLiteral("isProblem"), reach.isProblem}};
}

void ConnectorFormModel::runTest()
{
    if (!m_options.provider || problem())
        return;
    // Dropping the old test raises the generation, and starting the new one raises it again: if
    // test 1 is running, stopTest() makes it 2 and the new test gets 3, so the answer marked 1 no
    // longer matches.
    stopTest();
    m_testing = true;
    m_testResult.reset();
    const quint64 generation = ++m_testGeneration;
    m_testDeadline = now().addSecs(m_options.testTimeoutSeconds);
    m_ticker.start();
    Q_EMIT stateChanged();

    // Copies for the worker, so edits made meanwhile on the main thread cannot reach it.
    const ConnectorRegistry::ProviderPointer provider = m_options.provider;
    const FormValues values = m_values;
    const std::optional<QString> editing = m_options.editing ? std::optional(m_options.editing->name) : std::nullopt;
    QPointer<ConnectorFormModel> self(this);
    connectorTestPool().start([self, generation, provider, values, editing] {
        auto result = std::make_shared<Result<ConnectorIdentity>>(Result<ConnectorIdentity>::capture([&] {
            // The merged values stay on this thread: the form's own values,
            // and so its reveal control, never hold the saved secret.
            return provider->test(editing ? provider->keepingSecrets(values, *editing) : values);
        }));
        // Posted to the application object because the form may be destroyed while the test runs.
        // `self` is looked at only on the main thread, where the form is not destroyed between the
        // check and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, result] {
                if (self)
                    self->finishTest(generation, std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

// Called for the worker's answer and for a time-out, and the first to arrive wins. A time-out
// leaves the generation unchanged, so `m_testing` is what rejects the late answer; once another
// test has started, the generation does.
void ConnectorFormModel::finishTest(quint64 generation, Result<ConnectorIdentity> result)
{
    if (!m_testing || generation != m_testGeneration)
        return;
    m_testing = false;
    m_ticker.stop();
    m_testResult = std::move(result);
    Q_EMIT stateChanged();
}

// The first field that is not blank wins, in this order: with a blank host and a filled url, the
// url is named.
QString ConnectorFormModel::destination() const
{
    for (const QString &field : {QStringLiteral("host"), QStringLiteral("url"), QStringLiteral("address"),
                                 QStringLiteral("account"), QStringLiteral("server")}) {
        const QString text = Text::trimmedSpacesAndTabs(m_values.value(field));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

void ConnectorFormModel::tick()
{
    // The deadline itself counts as passed: a 30 second test begun at 12:00:00 ends at the first
    // tick from 12:00:30 on.
    if (!m_testing || now() < m_testDeadline)
        return;
    const QString seconds = QString::number(m_options.testTimeoutSeconds);
    const QString where = destination();
    const QString sentence = where.isEmpty()
        ? QString(QStringLiteral("The test got no answer within ") + seconds + QStringLiteral(" seconds, so it stopped."))
        : QString(where + QStringLiteral(" did not answer within ") + seconds
                  + QStringLiteral(" seconds, so the test stopped. Check the address and that the service is reachable from here."));
    finishTest(m_testGeneration, Result<ConnectorIdentity>(ResultError{sentence, CheckErrorCategory::other, false}));
}

// Does nothing when no test runs, so the result of a finished test stays visible. The raised
// generation is what makes the dropped worker's answer stale.
void ConnectorFormModel::stopTest()
{
    if (!m_testing)
        return;
    ++m_testGeneration;
    m_testing = false;
    m_ticker.stop();
    Q_EMIT stateChanged();
}

void ConnectorFormModel::save()
{
    if (!m_options.provider || problem())
        return;
    try {
        if (m_options.editing) {
            if (m_options.update)
                m_options.update(*m_options.editing, m_values);
        } else {
            m_options.provider->add(m_values);
        }
    } catch (const std::exception &error) {
        // The form keeps its values and does not emit saved(). The error stays until a value
        // changes, but it is not a problem(), so the user can try again at once.
        m_saveError = errorMessage(error);
        Q_EMIT stateChanged();
        return;
    }
    Q_EMIT saved();
}

#include "moc_ConnectorFormModel.cpp"
