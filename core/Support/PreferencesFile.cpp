#include "Support/PreferencesFile.h"

#include "Support/Errors.h"
#include "Support/StoredFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QMutex>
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

namespace {

QByteArray iniText(const QVariantMap &values)
{
    // Written by QSettings itself into a private copy, so the text is
    // exactly what QSettings reads back.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw MessageError(QStringLiteral("Quenlark could not make a temporary folder to write the preferences."),
                           CheckErrorCategory::permission);
    const QString copy = folder.filePath(QStringLiteral("write.conf"));
    {
        QSettings settings(copy, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
    }
    QFile file(copy);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void write(const QString &path, const QVariantMap &values)
{
    StoredFile::writeAtomically(path, iniText(values));
}

namespace {

// QSettings works on a private copy of each opened file; these are the
// files the copies stand for.
struct Opened {
    QString path;
    std::function<void(const QString &)> failed;
};

// Never destroyed: the last QSettings may go as the program ends.
constinit QBasicMutex openedLock;
QHash<QString, Opened> &opened()
{
    static auto *files = new QHash<QString, Opened>;
    return *files;
}

bool readCopy(QIODevice &device, QSettings::SettingsMap &values)
{
    values = parse(device.readAll());
    return true;
}

bool writeCopy(QIODevice &device, const QSettings::SettingsMap &values)
{
    const auto *copy = qobject_cast<QFileDevice *>(&device);
    Opened file;
    {
        const QMutexLocker locker(&openedLock);
        file = opened().value(copy ? copy->fileName() : QString());
    }
    if (file.path.isEmpty())
        return false;
    try {
        const QByteArray text = iniText(values);
        // The file first: the copy changes only once the file holds the
        // same, so a save that failed is made again at the next one.
        StoredFile::writeAtomically(file.path, text);
        return device.write(text) == text.size();
    } catch (const QuenlarkError &error) {
        if (file.failed)
            file.failed(error.message());
        return false;
    }
}

QSettings::Format copyFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readCopy, writeCopy, Qt::CaseSensitive);
    return format;
}

} // namespace

std::shared_ptr<QSettings> open(const QString &path, std::function<void(const QString &)> failed)
{
    // The copy lives in a folder of its own made with mode 0700 under a
    // name no one can guess, so nothing else is ever in its place.
    auto folder = std::make_shared<QTemporaryDir>();
    const QString copy = folder->isValid() ? folder->filePath(QStringLiteral("preferences.conf")) : QString();
    const StoredFile::Loaded loaded = StoredFile::loadRegular(path, largest);
    if (!copy.isEmpty() && loaded.bytes && !loaded.bytes->isEmpty()) {
        QFile file(copy);
        if (file.open(QIODevice::WriteOnly))
            file.write(*loaded.bytes);
    }
    if (copy.isEmpty()) {
        if (failed)
            failed(QStringLiteral("Quenlark could not make a temporary folder for the preferences %1; preferences "
                                  "changed now are not kept.")
                       .arg(path));
        return std::make_shared<QSettings>(QString(), QSettings::IniFormat);
    }
    {
        const QMutexLocker locker(&openedLock);
        opened().insert(copy, {path, std::move(failed)});
    }
    // The last save runs as QSettings goes (its destructor saves what is
    // pending); only then is the copy forgotten and its folder removed.
    return std::shared_ptr<QSettings>(new QSettings(copy, copyFormat()), [copy, folder](QSettings *settings) {
        delete settings;
        const QMutexLocker locker(&openedLock);
        opened().remove(copy);
    });
}

} // namespace PreferencesFile
