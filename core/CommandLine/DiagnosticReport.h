#pragma once
// The support report: which version runs on which system and processor,
// which connectors and monitors exist with their problems, and which checks
// failed lately. Every free text that could carry a credential is scrubbed
// when the record is made, so the report can be pasted anywhere.

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class JSONValue;
class QTimeZone;
struct CheckRecord;

struct DiagnosticReport {
    struct Connector {
        QString provider;
        QString name;
        std::optional<QString> problem;
        Connector(QString provider, const QString &name, const std::optional<QString> &problem);
        bool operator==(const Connector &) const = default;
    };
    struct Monitor {
        QString name;
        QString kind;
        std::optional<QString> schedule;
        bool isPaused = false;
        std::optional<QString> error;
        Monitor(const QString &name, QString kind, std::optional<QString> schedule, bool isPaused,
                const std::optional<QString> &error);
        bool operator==(const Monitor &) const = default;
    };
    struct FailedCheck {
        QDateTime at;
        QString monitor;
        QString provider;
        QString category;
        FailedCheck(QDateTime at, const QString &monitor, QString provider, QString category);
        bool operator==(const FailedCheck &) const = default;
    };

    static constexpr qsizetype failureLimit = 20;
    // The longest issue address that still carries the report's text.
    static constexpr qsizetype issueURLLimit = 6000;
    // The new-issue form of the public issue tracker: a build setting
    // (QUENLARK_ISSUES_URL), like the usage service's addresses.
    static QUrl issues();

    QString app;
    QString channel;
    QString macOS; // this system's name and version; the key keeps its stored name
    QString chip;
    QList<Connector> connectors;
    QList<Monitor> monitors;
    QList<FailedCheck> failures;

    // Keeps the failed checks newest first (equal times in their given order),
    // at most failureLimit of them.
    DiagnosticReport(QString app, QString channel, QString macOS, QString chip, QList<Connector> connectors,
                     QList<Monitor> monitors, QList<FailedCheck> failures);

    // Credentials in a text replaced by "<redacted>".
    static QString redacted(const QString &text);
    static QList<FailedCheck> failedChecks(const QList<CheckRecord> &records, const QHash<QString, QString> &names);
    // (system, processor): "Debian GNU/Linux 12 (bookworm)", the processor's
    // model name or "unknown chip".
    static std::pair<QString, QString> machine();
    // The processor's model name in a /proc/cpuinfo text, or "unknown chip".
    static QString chipFromCPUInfo(const QByteArray &cpuinfo);

    QString text(const QTimeZone &timeZone) const;

    // The new-issue address, prefilled; `carriesReport` false when the text
    // did not fit and the caller must put it on the clipboard instead.
    struct Issue {
        QUrl url;
        bool carriesReport = false;
    };
    Issue issue(const QTimeZone &timeZone) const;
    JSONValue toJSON() const;

    bool operator==(const DiagnosticReport &) const = default;
};
