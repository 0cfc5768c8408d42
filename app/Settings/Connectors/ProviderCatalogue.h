#pragma once
// The application's catalogue of providers: every kind of connector with its
// display name, one-line summary, brand colour and the sentence saying where
// its settings and secret live. Built once, never changed, read everywhere
// a provider is named or marked.

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct ProviderEntry {
    QString id;
    QString name;
    QString summary;
    quint32 brandColor = 0xFFFFFF; // 0xRRGGBB
    QString storageNote;
    QString keptSecret;

    // The thirty-nine entries in catalogue order.
    static const QList<ProviderEntry> &all();
    // The first entry whose id equals `id` exactly (letter case counts).
    static std::optional<ProviderEntry> named(const QString &id);

    bool operator==(const ProviderEntry &) const = default;
};
