#pragma once
// Reading a local model runtime's answer about its loaded models (its
// documented "GET /api/ps" on loopback) into a reading, and the runtime's
// island cell. An answer that is not JSON, cut short, of another shape or
// too large is refused with a reason; models the reading cannot use are
// left out with one reason each, and fields of newer versions are ignored.

#include "Usage/ProviderSnapshot.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace LocalRuntimeAnswer {

// The most bytes of an answer read, and the most models taken from one.
inline constexpr qint64 maxBytes = 1024 * 1024;
inline constexpr int maxModels = 32;

// The runtime's id: its model cells are "<id>:model:<name>".
inline QString sourceID() { return QStringLiteral("ollama-local"); }
inline QString displayName() { return QStringLiteral("Ollama"); }
// Where the runtime listens unless the preference "localRuntimeAddress" says otherwise.
inline QString defaultAddress() { return QStringLiteral("http://127.0.0.1:11434"); }

struct Read {
    std::optional<LocalRuntimeReading> reading; // none: the answer was refused
    QStringList reasons;                        // what was refused or left out, and why
};

Read loadedModels(const QByteArray &body);

// The address of the runtime's list of loaded models, for a saved address
// ("http://127.0.0.1:11434"). Only plain HTTP on this machine is asked: a
// remote host, another scheme or a malformed address gives none and a reason.
std::optional<QUrl> endpoint(const QString &address, QString *reason = nullptr);

// The runtime's cell before it is split into one cell per loaded model.
ProviderSnapshot snapshot(const LocalRuntimeReading &reading, const ProviderStatus &status = {});

} // namespace LocalRuntimeAnswer
