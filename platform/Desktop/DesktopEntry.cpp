/*
 * Parses desktop-entry text into a key table and moves such text to and from disk. mainGroup works
 * purely on a string, so the text read returns can be handed to it, and an empty optional from
 * either means there is nothing usable. write reports failure by throwing instead, and replaces
 * the target in one step at commit.
 */
#include "platform/Desktop/DesktopEntry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <stdexcept>

namespace DesktopEntry {

std::optional<QHash<QString, QString>> mainGroup(const QString &text)
{
    QHash<QString, QString> keys;
    bool inMain = false;
    bool seen = false;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Headers must match exactly. Lines of other groups are skipped unparsed, and a second
            // main header carries on filling the same table.
            inMain = line == QStringLiteral("[Desktop Entry]");
            seen = seen || inMain;
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // One line in the main group without a key rejects the whole text: "Name" gives -1 and
        // "=x" gives 0.
        if (equals <= 0)
            return std::nullopt;
        // The split is at the first equals sign, so "Exec=a --b=c" keeps "a --b=c" as its value. A
        // repeated key keeps its last value.
        keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    if (!seen)
        return std::nullopt;
    return keys;
}

void write(const QString &path, const QString &text)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // One level at a time, each private to the user.
        QStringList missing;
        QString walk = folder;
        // Climbs to the nearest folder that exists, putting parents first because mkdir makes a
        // single level: with only /a present, /a/b/c yields /a/b, then /a/b/c.
        while (!walk.isEmpty() && !QFileInfo::exists(walk)) {
            missing.prepend(walk);
            walk = QFileInfo(walk).absolutePath();
        }
        for (const QString &level : missing)
            if (!QDir().mkdir(level, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                throw std::runtime_error(QStringLiteral("The folder %1 could not be created.").arg(level).toStdString());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()).toStdString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    file.write(text.toUtf8());
    // A failed write is remembered by QSaveFile and makes commit fail, so this one check covers
    // both, and the old file stays in place.
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()).toStdString());
}

std::optional<QString> read(const QString &path)
{
    // A desktop entry is a few lines: a FIFO or a huge file in its place is
    // never read.
    const QFileInfo info(path);
    QFile file(path);
    // open comes last on purpose: opening a FIFO for reading would wait for a writer.
    if (!info.isFile() || info.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.read(1024 * 1024));
}

} // namespace DesktopEntry
