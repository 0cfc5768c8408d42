/*
 * Checks a runtime's JSON answer and turns it into a reading, builds the address that answer is
 * fetched from, and wraps a reading as a provider snapshot. Faults in the outer shape refuse the
 * whole answer, whereas a fault in one model costs only that model and a fault in one optional
 * field leaves just that field unset. Each refusal or omitted model adds a reason, so a reading
 * and reasons can come back together.
 */
#include "Usage/LocalRuntimeAnswer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace LocalRuntimeAnswer {

namespace {

// A whole, non-negative count of bytes or tokens; anything else is unknown.
std::optional<qint64> runtimeAnswerCount(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The upper bound lies below the largest 64-bit signed value, about 9.22e18, so the conversion
    // below cannot overflow. Zero is accepted here; callers that need more than zero test for it
    // themselves.
    if (!std::isfinite(number) || number < 0 || number > 9.0e18 || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

// "2024-06-04T14:38:31.83753-07:00": the fraction is cut to milliseconds.
// The runtime writes the year 1 for a model it keeps for good.
std::optional<QDateTime> runtimeAnswerTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // Keeps three digits and drops the rest while leaving the offset in place: ".83753-07:00"
    // becomes ".837-07:00". Fractions of three digits or fewer do not match and stay unchanged.
    text.replace(fraction, QStringLiteral("\\1"));
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The year 1 marker is a valid date, so it needs its own test. Returning none makes unloadText
    // say "Unavailable"; kept as a date it would be long past and read "Pending".
    if (!at.isValid() || at.date().year() < 1971)
        return std::nullopt;
    return at.toUTC();
}

QString runtimeAnswerText(const QJsonValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

Read loadedModels(const QByteArray &body)
{
    Read read;
    // Tested before parsing, so an oversized body costs no parsing work. A body of exactly the
    // limit is still read.
    if (body.size() > maxBytes) {
        read.reasons << QStringLiteral("The answer is larger than %1 bytes.").arg(maxBytes);
        return read;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        read.reasons << QStringLiteral("The answer is not whole JSON (%1 at byte %2).").arg(error.errorString()).arg(error.offset);
        return read;
    }
    // An empty list passes and yields a reading without models, which differs from no reading at
    // all: the first means the runtime answered.
    if (!document.isObject() || !document.object().value(QStringLiteral("models")).isArray()) {
        read.reasons << QStringLiteral("The answer has no list of models.");
        return read;
    }
    const QJsonArray models = document.object().value(QStringLiteral("models")).toArray();
    LocalRuntimeReading reading;
    // The runtime does not report how fast it generates in this list.
    reading.measuresSpeed = false;
    QStringList seen;
    for (qsizetype i = 0; i < models.size(); ++i) {
        // Counts accepted models, not entries looked at, so entries left out use up no place.
        // Being at the top of the loop, it adds its reason only when a further entry exists: 32
        // good models give none, 33 give one.
        if (reading.models.size() >= maxModels) {
            read.reasons << QStringLiteral("Only the first %1 of %2 models are shown.").arg(maxModels).arg(models.size());
            break;
        }
        if (!models.at(i).isObject()) {
            read.reasons << QStringLiteral("Model %1 is not an object; left out.").arg(i + 1);
            continue;
        }
        const QJsonObject entry = models.at(i).toObject();
        LocalRuntimeModel model;
        model.name = runtimeAnswerText(entry.value(QStringLiteral("name")));
        const QString key = runtimeAnswerText(entry.value(QStringLiteral("model")));
        // The "model" text stands in for a missing name. It is also stored as the key below, where
        // family detection can use it when the name itself gives no family.
        if (model.name.isEmpty())
            model.name = key;
        if (model.name.isEmpty()) {
            read.reasons << QStringLiteral("Model %1 has no name; left out.").arg(i + 1);
            continue;
        }
        // Names must be unique within a reading because notchSnapshots builds each cell's id from
        // the name. The first entry wins.
        if (seen.contains(model.name)) {
            read.reasons << QStringLiteral("Model %1 repeats \"%2\"; left out.").arg(i + 1).arg(model.name);
            continue;
        }
        seen << model.name;
        if (!key.isEmpty())
            model.modelKey = key;
        model.memoryKind = LocalRuntimeModel::MemoryKind::allocation;
        model.memoryBytes = runtimeAnswerCount(entry.value(QStringLiteral("size")));
        model.gpuMemoryBytes = runtimeAnswerCount(entry.value(QStringLiteral("size_vram")));
        // A limit of zero is treated as unknown, since no share of it could be worked out.
        if (const auto context = runtimeAnswerCount(entry.value(QStringLiteral("context_length"))); context && *context > 0)
            model.contextLength = context;
        const QString quantization =
            runtimeAnswerText(entry.value(QStringLiteral("details")).toObject().value(QStringLiteral("quantization_level")));
        if (!quantization.isEmpty())
            model.quantizationLevel = quantization;
        model.expiresAt = runtimeAnswerTime(entry.value(QStringLiteral("expires_at")));
        reading.models << model;
    }
    read.reading = reading;
    return read;
}

// Each test narrows what the next one sees, and the first to fail sets the reason. The reason is
// left untouched on success, and the caller may pass null for it.
std::optional<QUrl> endpoint(const QString &address, QString *reason)
{
    const auto refuse = [reason](const QString &why) -> std::optional<QUrl> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const QUrl base(address.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty())
        return refuse(QStringLiteral("\"%1\" is not an address.").arg(address));
    if (base.scheme() != QStringLiteral("http"))
        return refuse(QStringLiteral("The local runtime is asked over plain HTTP on this machine only, not \"%1\".").arg(address));
    if (!base.userName().isEmpty() || !base.password().isEmpty() || base.hasQuery() || base.hasFragment())
        return refuse(QStringLiteral("\"%1\" carries more than a host and a port.").arg(address));
    const QString host = base.host();
    static const QRegularExpression loopbackV4(QStringLiteral("^127(\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)){3}$"));
    const bool loopback = host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
        || host == QStringLiteral("::1") || loopbackV4.match(host).hasMatch();
    if (!loopback)
        return refuse(QStringLiteral("The local runtime is asked on this machine only, not on %1.").arg(host));
    QUrl url = base;
    QString path = url.path();
    // Trailing slashes are removed first so that the joined path has no double slash: "/local/"
    // becomes "/local/api/ps", and an empty path becomes "/api/ps". Host and port come along with
    // the copy of the base.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/ps"));
    return url;
}

// Leaves localModel unset, and together with the local runtime kind that is what makes
// notchSnapshots split this snapshot into model cells.
ProviderSnapshot snapshot(const LocalRuntimeReading &reading, const ProviderStatus &status)
{
    ProviderSnapshot runtime;
    runtime.id = sourceID();
    runtime.displayName = displayName();
    runtime.glyph = ProviderGlyph::symbol(QStringLiteral("server.rack"));
    runtime.fidelity = Fidelity::official;
    runtime.status = status;
    runtime.kind = ProviderKind::localRuntime;
    runtime.localRuntime = reading;
    return runtime;
}

} // namespace LocalRuntimeAnswer
