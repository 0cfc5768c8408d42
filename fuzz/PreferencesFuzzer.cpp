// The preferences file as anything may have left it: read as the command
// line reads it, then made ready for QSettings as the application does. The
// original bytes must survive: either the file is left as it was, or it is
// kept whole beside a copy QSettings can read and write back unchanged; and
// a change saved through the preferences as the application opens them is
// read back.
#include "FuzzInput.h"
#include "Support/PreferencesFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    const QString path = folder.filePath(QStringLiteral("prefs.conf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 0;
    }
    const PreferencesFile::Read read = PreferencesFile::read(path);
    if (!read.problem.isEmpty())
        std::abort();
    const PreferencesFile::Prepared prepared = PreferencesFile::prepare(path, folder.filePath(QStringLiteral("state")));
    if (prepared.path != path)
        std::abort();
    const auto contents = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    if (!prepared.sentence) {
        if (contents(path) != bytes)
            std::abort();
    } else {
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("prefs.conf.unreadable-*")});
        if (aside.size() != 1 || contents(folder.filePath(aside.first())) != bytes)
            std::abort();
        // The copy left in place is one QSettings keeps as it reads it.
        const QByteArray copy = contents(path);
        if (QString::fromUtf8(copy).toUtf8() != copy || !PreferencesFile::read(path).problem.isEmpty())
            std::abort();
    }
    // Opened as the application opens it, a change is saved over whatever
    // the file held.
    {
        std::shared_ptr<QSettings> settings = PreferencesFile::open(prepared.path);
        settings->setValue(QStringLiteral("fuzz.mark"), 7);
    }
    if (PreferencesFile::read(prepared.path).values.value(QStringLiteral("fuzz.mark")).toInt() != 7)
        std::abort();
    return 0;
}
