#include "Support/PreferencesFile.h"

#include "Support/Errors.h"
#include "Support/StoredFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QLockFile>
#include <QtCore/QMutex>
#include <QtCore/QSettings>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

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
    bool written = false;
    {
        QSettings settings(copy, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    QFile file(copy);
    // Never an empty text in place of preferences that could not be written.
    if (!written || (!file.open(QIODevice::ReadOnly) && !values.isEmpty()))
        throw MessageError(QStringLiteral("Quenlark could not write the preferences in a temporary folder."),
                           CheckErrorCategory::permission);
    return file.isOpen() ? file.readAll() : QByteArray();
}

} // namespace

void write(const QString &path, const QVariantMap &values)
{
    StoredFile::writeAtomically(path, iniText(values));
}

namespace {

// QSettings works on a stand-in file of its own for each opened file: its
// reads and writes come here, and go to the file itself by the stores'
// rules. `values` is what QSettings holds as read: what the file held when
// last read, with the changes QSettings saved since.
struct Opened {
    QString path;
    std::function<void(const QString &)> failed;
    QVariantMap values;
    qint64 refreshes = 0;
};

// Never destroyed: the last QSettings may go as the program ends.
constinit QBasicMutex openedLock;
QHash<QString, Opened> &opened()
{
    static auto *files = new QHash<QString, Opened>;
    return *files;
}

// QSettings hands its reader and writer only the stand-in, and reads
// nothing from an empty one: it always holds this line.
constexpr QByteArrayView standInText("; The preferences are read and written elsewhere.\n");

QString standInOf(QIODevice &device)
{
    const auto *file = qobject_cast<QFileDevice *>(&device);
    return file ? file->fileName() : QString();
}

// What the file holds now; what it held last when it cannot be read (a link
// or a FIFO put in its place, a file too large): such a file is replaced at
// the next save, never read or written through.
QVariantMap current(const Opened &file)
{
    const StoredFile::Loaded loaded = StoredFile::loadRegular(file.path, largest);
    if (loaded.bytes)
        return parse(*loaded.bytes);
    return loaded.exists ? file.values : QVariantMap();
}

// Other programs save the same file through QSettings, which reads it again
// and writes it back under "<file>.lock": taking the same lock keeps two
// saves from crossing, so neither loses what the other just stored. A lock
// that cannot be had in a few seconds (a stale one QLockFile cannot clear)
// does not stop a save.
struct SharedLock {
    explicit SharedLock(const QString &path) : lock(path + QStringLiteral(".lock"))
    {
        lock.setStaleLockTime(10000);
        lock.tryLock(3000);
    }
    QLockFile lock;
};

bool readStandIn(QIODevice &device, QSettings::SettingsMap &values)
{
    const QString standIn = standInOf(device);
    QString path;
    {
        const QMutexLocker locker(&openedLock);
        path = opened().value(standIn).path;
    }
    if (path.isEmpty())
        return false;
    const SharedLock shared(path);
    const QMutexLocker locker(&openedLock);
    const auto found = opened().find(standIn);
    if (found == opened().end())
        return false;
    found->values = current(*found);
    values = found->values;
    return true;
}

bool writeStandIn(QIODevice &device, const QSettings::SettingsMap &values)
{
    const QString standIn = standInOf(device);
    Opened file;
    {
        const QMutexLocker locker(&openedLock);
        file = opened().value(standIn);
    }
    if (file.path.isEmpty())
        return false;
    const SharedLock shared(file.path);
    // QSettings hands over what it read last with its own changes applied:
    // those changes go over what the file holds now, so a change another
    // program made since is kept, as QSettings keeps it on its own files.
    QVariantMap saved = current(file);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!file.values.contains(it.key()) || file.values.value(it.key()) != it.value())
            saved.insert(it.key(), it.value());
    for (auto it = file.values.cbegin(); it != file.values.cend(); ++it)
        if (!values.contains(it.key()))
            saved.remove(it.key());
    try {
        StoredFile::writeAtomically(file.path, iniText(saved));
    } catch (const QuenlarkError &error) {
        // QSettings keeps the changes and hands them over again next time.
        if (file.failed)
            file.failed(error.message());
        return false;
    }
    {
        const QMutexLocker locker(&openedLock);
        const auto found = opened().find(standIn);
        // What QSettings now holds, the ground its next changes are told from.
        if (found != opened().end())
            found->values = values;
    }
    return device.write(standInText.data(), standInText.size()) == standInText.size();
}

QSettings::Format standInFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readStandIn, writeStandIn, Qt::CaseSensitive);
    return format;
}

} // namespace

std::shared_ptr<QSettings> open(const QString &path, std::function<void(const QString &)> failed)
{
    // The stand-in lives in a folder of its own made with mode 0700 under a
    // name no one can guess, so nothing else is ever in its place.
    auto folder = std::make_shared<QTemporaryDir>();
    const QString standIn = folder->isValid() ? folder->filePath(QStringLiteral("preferences.conf")) : QString();
    QFile file(standIn);
    if (standIn.isEmpty() || !file.open(QIODevice::WriteOnly)
        || file.write(standInText.data(), standInText.size()) != standInText.size()) {
        if (failed)
            failed(QStringLiteral("Quenlark could not make a temporary file for the preferences %1; preferences "
                                  "changed now are not kept.")
                       .arg(path));
        return std::make_shared<QSettings>(QString(), QSettings::IniFormat);
    }
    file.close();
    {
        const QMutexLocker locker(&openedLock);
        opened().insert(standIn, {path, std::move(failed), {}});
    }
    // The last save runs as QSettings goes (its destructor saves what is
    // pending); only then is the stand-in forgotten and its folder removed.
    return std::shared_ptr<QSettings>(new QSettings(standIn, standInFormat()), [standIn, folder](QSettings *settings) {
        delete settings;
        const QMutexLocker locker(&openedLock);
        opened().remove(standIn);
    });
}

void sync(QSettings &settings)
{
    const QString name = settings.fileName();
    std::optional<qint64> refresh;
    {
        const QMutexLocker locker(&openedLock);
        const auto found = opened().find(name);
        if (found != opened().end())
            refresh = ++found->refreshes;
    }
    // QSettings reads a file again only once its size or time changed: the
    // stand-in is given a time of its own each time, so what the file holds
    // now is read.
    if (refresh) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(1000000000 + *refresh), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0);
    }
    settings.sync();
}

QString pathOf(const QSettings &settings)
{
    const QString name = settings.fileName();
    const QMutexLocker locker(&openedLock);
    const auto found = opened().constFind(name);
    return found == opened().cend() ? name : found->path;
}

} // namespace PreferencesFile
