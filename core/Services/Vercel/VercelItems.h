#pragma once
// The items of Vercel alert rows: a deployment (quick from the row, or live
// with its build log's last lines and its check runs) and a domain problem
// (quick, or live with whether it was fixed and the DNS records to add).

#include "Connectors/ItemFields.h"
#include "Connectors/PipelineRuns.h"
#include "Services/Vercel/VercelClient.h"

#include <QtCore/QDateTime>

namespace VercelItems {

struct LogEvent : Wire::Record<LogEvent> {
    struct Payload : Wire::Record<Payload> {
        std::optional<QString> text, level;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"text", &Payload::text), Wire::field(u"level", &Payload::level)); }
    };
    QString type;
    std::optional<QString> text, level;
    std::optional<Payload> payload;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"type", &LogEvent::type), Wire::field(u"text", &LogEvent::text),
                            Wire::field(u"level", &LogEvent::level), Wire::field(u"payload", &LogEvent::payload));
    }
};

struct CheckRun : Wire::Record<CheckRun> {
    std::optional<QString> name, status, conclusion;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &CheckRun::name), Wire::field(u"status", &CheckRun::status),
                            Wire::field(u"conclusion", &CheckRun::conclusion));
    }
};

struct BuildLog {
    struct Line {
        QString text;
        QString type;
        std::optional<QString> level;
        bool operator==(const Line &) const = default;
    };
    QList<Line> lines;

    // From the events as the service answers them, newest first.
    explicit BuildLog(const QList<LogEvent> &events);
    // The build command running when the build first went wrong.
    std::optional<QString> failingStep() const;
    std::optional<QString> html() const;
};

// "2 succeeded, 1 failed, 1 running: Lint"; empty when nothing counts.
QString checkSummary(const QList<CheckRun> &runs);

std::pair<std::optional<QString>, ItemDetail::Tone> state(const std::optional<QString> &state,
                                                         const std::optional<QString> &substate,
                                                         const std::optional<QString> &error);

std::optional<ItemDetail> deployment(const SavedFields &row, bool stuck);
ItemDetail deployment(const QString &id, const std::optional<QString> &team, bool stuck, const VercelClient &client,
                      const QDateTime &now);

std::pair<QString, ItemDetail::Tone> problemState(const std::optional<QString> &problem,
                                                  const std::optional<QString> &detail);
std::optional<ItemDetail> domain(const SavedFields &row);
ItemDetail domain(const QString &domain, const QString &project, const std::optional<QString> &team,
                  const SavedFields &saved, const VercelClient &client);

} // namespace VercelItems
