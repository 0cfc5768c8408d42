#pragma once
// The JSON path field's sample: a sample answer of the address typed in an
// HTTP monitor's form, fetched on the editor's pool when the user asks for
// it, and what the typed path reaches in it. The sample is kept with the
// address it was fetched from and shown only while that address is typed;
// editing the address hides it, typing the address back shows it again
// without fetching. Nothing of it is saved with the monitor; an answer that
// arrives after the editor closed, or for another connector than the one
// now chosen, is dropped.

#include "Settings/Editor/MonitorEditorModel.h"
#include "Support/JSONValue.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>


class JSONSampleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MonitorEditorModel *editor READ editor WRITE setEditor NOTIFY changed)
    Q_PROPERTY(QString url READ url WRITE setURL NOTIFY changed)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
    Q_PROPERTY(bool canLoad READ canLoad NOTIFY changed)
    Q_PROPERTY(QString previewError READ previewError NOTIFY changed)
    Q_PROPERTY(QVariantList previewRows READ previewRows NOTIFY changed)
    Q_PROPERTY(QString previewNote READ previewNote NOTIFY changed)
public:
    // Rows shown of the matches; the rest are counted.
    static constexpr int shownMatches = 6;

    struct Preview {
        QString error;       // the path does not parse
        QVariantList rows;   // { path, text, type } of the first matches
        QString note;        // "Nothing at … in the sample." or "And n more."
    };
    // What a path (blank: the whole answer) reaches in an answer.
    static Preview preview(const QString &path, const JSONValue &answer);
    // "Couldn't load a sample: " and why.
    static QString failureSentence(const QString &message);

    using QObject::QObject;
    ~JSONSampleModel() override;

    MonitorEditorModel *editor() const { return m_editor; }
    void setEditor(MonitorEditorModel *editor);
    QString url() const { return m_url; }
    void setURL(const QString &url);
    QString path() const { return m_path; }
    void setPath(const QString &path);

    bool loading() const { return m_loading; }
    QString failure() const { return m_failure.value_or(QString()); }
    // A sample of the address typed now (and no failure over it).
    bool shown() const;
    QString buttonTitle() const;
    bool canLoad() const;
    QString previewError() const;
    QVariantList previewRows() const;
    QString previewNote() const;

    // Fetches a sample of the address typed now.
    Q_INVOKABLE void load();
    // Shows an answer as if fetched from an address with the connector
    // chosen now (the screenshots draw a fixture answer).
    void showSample(const QString &url, const JSONValue &json);

Q_SIGNALS:
    void changed();

private:
    struct Loaded {
        QString url;
        std::optional<QString> connector;
        JSONValue json;
    };
    void refresh();
    bool sampleOfTypedAddress() const;

    QPointer<MonitorEditorModel> m_editor;
    QString m_url;
    QString m_path;
    bool m_loading = false;
    std::optional<QString> m_failure;
    std::optional<Loaded> m_loaded;
    quint64 m_loads = 0;
    mutable std::optional<Preview> m_preview;
};
