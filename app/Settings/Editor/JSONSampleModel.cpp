/*
 * Loads a JSON answer from the typed address in the background and shows what the typed path picks
 * out of it. load() copies what it needs from the editor, samples on a pool thread and posts the
 * outcome back to the main thread, where it becomes either the loaded sample or a failure. The
 * sample remembers its address and connector and is shown only while both match what is typed now.
 * Every change goes through refresh(), which drops the cached preview and signals; the preview
 * getters then work it out again when read. Nothing can be loaded until setEditor() has given an
 * editor.
 */
#include "Settings/Editor/JSONSampleModel.h"

#include "Connectors/Choices.h"
#include "Settings/Editor/MonitorEditorModel.h"
#include "Support/Cancellation.h"
#include "Support/Errors.h"
#include "Support/JSONPath.h"
#include "Support/Result.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The path box's text without the spaces and tabs around it.
QString jsonSampleTrimmed(const QString &text)
{
    // Text of nothing but blanks ends with start equal to end and gives an empty string. Line
    // breaks are not trimmed.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

JSONSampleModel::~JSONSampleModel() = default;

JSONSampleModel::Preview JSONSampleModel::preview(const QString &path, const JSONValue &answer)
{
    Preview made;
    QString text = jsonSampleTrimmed(path);
    // A blank path means the root, so the whole answer is shown before anything is typed.
    if (text.isEmpty())
        text = u"$"_s;
    // The constructor throws on a malformed path, so it runs inside the try, and the optional lets
    // the path outlive it.
    std::optional<JSONPath> parsed;
    try {
        parsed.emplace(QStringView(text));
    } catch (const QuenlarkError &error) {
        made.error = error.message();
        return made;
    }
    const QList<JSONPath::Match> matches = parsed->matches(answer);
    if (matches.isEmpty()) {
        made.note = u"Nothing at "_s + parsed->description() + u" in the sample."_s;
        return made;
    }
    for (qsizetype i = 0; i < matches.size() && i < shownMatches; ++i)
        made.rows.append(QVariantMap{{u"path"_s, matches[i].path},
                                     {u"text"_s, matches[i].value.text()},
                                     {u"type"_s, matches[i].value.typeName()}});
    // The note counts only the matches left out: three more than shownMatches reads "And 3 more."
    if (matches.size() > shownMatches)
        made.note = u"And "_s + QString::number(matches.size() - shownMatches) + u" more."_s;
    return made;
}

QString JSONSampleModel::failureSentence(const QString &message)
{
    return u"Couldn't load a sample: "_s + message;
}

void JSONSampleModel::setEditor(MonitorEditorModel *editor)
{
    if (m_editor == editor)
        return;
    // Without this the former editor's changes would still refresh this model.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    // Another connector in the header hides a sample fetched with the last one.
    if (m_editor)
        connect(m_editor, &MonitorEditorModel::changed, this, [this] {
            if (m_loaded && m_editor && m_loaded->connector != m_editor->draft().connection)
                refresh();
        });
    refresh();
}

void JSONSampleModel::setURL(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    refresh();
}

void JSONSampleModel::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    refresh();
}

void JSONSampleModel::refresh()
{
    // Cleared before the signal, since a listener may read the getters at once and would get the
    // old preview.
    m_preview.reset();
    Q_EMIT changed();
}

bool JSONSampleModel::sampleOfTypedAddress() const
{
    // The address is compared as typed, untrimmed. If it changes during a load, the sample arrives
    // under the old address and stays hidden until that address is typed again.
    return m_loaded && m_loaded->url == m_url && m_editor && m_loaded->connector == m_editor->draft().connection;
}

bool JSONSampleModel::shown() const
{
    // A failed reload hides the earlier sample, though m_loaded still holds it.
    return !m_failure && sampleOfTypedAddress();
}

QString JSONSampleModel::buttonTitle() const
{
    if (m_loading)
        return u"Loading\u2026"_s;
    return sampleOfTypedAddress() ? u"Reload Sample"_s : u"Load Sample"_s;
}

bool JSONSampleModel::canLoad() const
{
    return !m_loading && m_editor && !jsonSampleTrimmed(m_url).isEmpty();
}

QString JSONSampleModel::previewError() const
{
    if (!shown())
        return QString();
    // The three preview getters share this cache, so the path is parsed and matched once per
    // refresh, by whichever is read first.
    if (!m_preview)
        m_preview = preview(m_path, m_loaded->json);
    return m_preview->error;
}

QVariantList JSONSampleModel::previewRows() const
{
    if (!shown())
        return {};
    if (!m_preview)
        m_preview = preview(m_path, m_loaded->json);
    return m_preview->rows;
}

QString JSONSampleModel::previewNote() const
{
    if (!shown())
        return QString();
    if (!m_preview)
        m_preview = preview(m_path, m_loaded->json);
    return m_preview->note;
}

void JSONSampleModel::load()
{
    if (!canLoad())
        return;
    m_loading = true;
    m_failure.reset();
    refresh();
    // Copied here because the worker must not touch the editor or this model, which may change or
    // go away while it runs.
    const QString address = m_url;
    const std::optional<QString> connector = m_editor->draft().connection;
    const std::shared_ptr<const ConnectorProvider> provider = m_editor->provider();
    const CancellationToken token = m_editor->closeToken();
    const quint64 load = ++m_loads;
    QPointer<JSONSampleModel> guarded(this);
    MonitorEditorModel::pool().start([guarded, address, connector, provider, token, load] {
        // Catches what the sampling throws, so a failure travels back as a value instead of
        // escaping on the pool thread.
        auto result = std::make_shared<Result<JSONValue>>(Result<JSONValue>::capture([&]() -> JSONValue {
            Cancellation::Scope scope(token);
            Cancellation::checkCancelled();
            const auto *sampling = dynamic_cast<const JSONSampling *>(provider.get());
            if (!sampling)
                throw MessageError(u"This provider reads no samples."_s);
            return sampling->sample(address, connector);
        }));
        // Posted to the application object, which outlives this model; the guard is then tested on
        // the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guarded, address, connector, token, load, result] {
                // Dropped once the field or the editor is gone.
                if (!guarded || token.isCancelled() || load != guarded->m_loads)
                    return;
                guarded->m_loading = false;
                if (result->ok())
                    guarded->m_loaded = Loaded{address, connector, result->value()};
                else
                    guarded->m_failure = failureSentence(result->error().message);
                guarded->refresh();
            },
            Qt::QueuedConnection);
    });
}

void JSONSampleModel::showSample(const QString &url, const JSONValue &json)
{
    // Makes a load still under way stale: its number no longer matches, so its late answer can't
    // replace this sample.
    ++m_loads;
    m_loading = false;
    m_failure.reset();
    m_loaded = Loaded{url, m_editor ? m_editor->draft().connection : std::nullopt, json};
    refresh();
}

#include "moc_JSONSampleModel.cpp"
