#include "Support/PreferencesFile.h"

#include "Support/Errors.h"
#include "Support/StoredFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

namespace PreferencesFile {

QString configHome(const QHash<QString, QString> &environment)
{
    const QString set = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString path(const QHash<QString, QString> &environment, const QString &bundleID)
{
    return configHome(environment) + u'/' + bundleID + QStringLiteral(".conf");
}

QVariantMap parse(const QByteArray &bytes)
{
    QVariantMap values;
    if (bytes.isEmpty())
        return values;
    // QSettings reads only files: the bytes go to a private copy of their
    // own, so the reading is exactly QSettings' own.
    QTemporaryDir folder;
    if (!folder.isValid())
        return values;
    const QString copy = folder.filePath(QStringLiteral("read.conf"));
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return values;
    file.close();
    const QSettings settings(copy, QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

Read read(const QString &path)
{
    const StoredFile::Loaded loaded = StoredFile::load(path, largest);
    if (!loaded.bytes)
        return {{}, loaded.problem};
    return {parse(*loaded.bytes), {}};
}

namespace {

bool isUTF8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

Prepared prepare(const QString &path, const QString &fallbackFolder)
{
    const StoredFile::Loaded loaded = StoredFile::load(path, largest);
    if (!loaded.exists || (loaded.bytes && isUTF8(*loaded.bytes)))
        return {path, std::nullopt};
    const QString moved = StoredFile::moveAside(path);
    if (loaded.bytes && !moved.isEmpty()) {
        // QSettings would read the stray bytes as replacement characters
        // and write those back: the original is kept as it was.
        const QString sentence =
            QStringLiteral("The preferences file %1 holds text that is not UTF-8; it was kept as %2, and a readable "
                           "copy of it is used.")
                .arg(path, moved);
        try {
            StoredFile::writeAtomically(path, QString::fromUtf8(*loaded.bytes).toUtf8());
        } catch (const QuenlarkError &) {
        }
        return {path, sentence};
    }
    const QString why = loaded.bytes ? QStringLiteral("it holds text that is not UTF-8") : loaded.problem;
    if (!moved.isEmpty())
        return {path, QStringLiteral("The preferences file %1 could not be read (%2); it was set aside as %3.")
                          .arg(path, why, moved)};
    // Nothing may replace what could not be read: this run's preferences
    // live in a file of their own that starts empty.
    const QString fallback = fallbackFolder + QStringLiteral("/unsaved-preferences.conf");
    try {
        StoredFile::makePrivateFolders(fallbackFolder);
    } catch (const QuenlarkError &) {
    }
    QFile::remove(fallback);
    return {fallback,
            QStringLiteral("The preferences file %1 could not be read (%2) and could not be set aside; preferences "
                           "changed now are not kept.")
                .arg(path, why)};
}

} // namespace PreferencesFile
