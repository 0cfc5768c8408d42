#pragma once
// A Docker monitor's body ("project:shop image:postgres*", "memory:2GB
// cpu:80% name:acme-*") parsed, with the containers it watches and its
// limits; when a container counts as down; and the rows of the two kinds.

#include "Connectors/DeclaredForms.h"
#include "Connectors/Rows.h"
#include "LocalDev/DockerSource.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

struct DockerLimit {
    enum class Kind { memory, memoryShare, cpu };
    Kind kind = Kind::memory;
    double value = 0; // bytes, or percent

    bool operator==(const DockerLimit &) const = default;

    // Throw DockerError::invalid with the sentence for the text.
    static DockerLimit memory(const QString &text);
    static DockerLimit cpu(const QString &text);
    // "memory above 2 GB", "memory above 90%", "CPU above 150%".
    QString rule() const;
};

struct DockerQuery {
    QStringList names; // empty: every container
    QStringList projects;
    QStringList images;
    QString memory; // the limits as typed
    QString cpu;

    static const QStringList &keys();
    // The body checked in full for the kind; throws DockerError.
    static DockerQuery parse(const QString &body, const QString &kind);
    // The form record of a body; throws where its words do not split.
    static DockerQuery read(const QString &body);
    // What a form with no field written says: every container.
    static QString whenBlank() { return QStringLiteral("name:*"); }
    static auto form()
    {
        using F = DockerQuery;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"names", u"name", &F::names), D::words(u"projects", u"project", &F::projects),
                         D::words(u"images", u"image", &F::images), D::word(u"memory", &F::memory),
                         D::word(u"cpu", &F::cpu));
    }
    QUENLARK_DECLARED_FORM(DockerQuery);

    bool watches(const DockerContainer &container) const;
    // Memory first, then CPU; throws DockerError::invalid.
    QList<DockerLimit> limits() const;
    // "acme-*, web · project shop", or "Every container".
    QString scope() const;

    // The reference, the reference without its tag or digest, the short name.
    static QStringList imageNames(const QString &reference);
};

enum class DockerProblem { crashed, outOfMemory, dead, restarting, unhealthy, failedToStart };

namespace DockerProblems {
// Exit codes of a stop rather than a crash.
bool isStop(qint64 exitCode);
std::optional<DockerProblem> of(const DockerContainer &container, const QDateTime &now);
QString text(DockerProblem problem);
QString detail(DockerProblem problem, const DockerContainer &container);
// The part of an engine error that names its cause.
QString cause(const QString &message);
} // namespace DockerProblems

namespace DockerRows {
// Bytes of log text kept in a row's LOGS cell (its end, the newest lines).
constexpr qsizetype logBytes = 16 * 1024;
const QList<ResultColumn> &downColumns();
const QList<ResultColumn> &usageColumns();
// `logs` gives a container's recent log text, or none; it never throws.
ResultSet down(const QList<DockerContainer> &containers, const QDateTime &now,
               const std::function<std::optional<QString>(const DockerContainer &)> &logs);
struct Sampled {
    DockerContainer container;
    DockerStats stats;
};
ResultSet usage(const QList<Sampled> &samples, const QList<DockerLimit> &limits);
// Text that leaves for a terminal or a row: C0 and C1 controls dropped but
// tab and line feed (a lone carriage return becomes a line feed).
QString plain(const QString &text);
// A number as a whole number when it is one, else its shortest decimal form.
QString number(double value);
} // namespace DockerRows
