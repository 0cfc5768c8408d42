/*
 * Finds the monitor files in a folder and gives them out as ordered paths, as a cheap signature of
 * sizes and times, or as parsed entries. files, signature and load each run monitorFiles afresh,
 * so they share one rule for what counts and keep nothing between calls. load passes each file
 * through readUTF8 to WatchFileParser::parse and keeps failures of parsing or size as entries.
 * nameLessThan orders both paths and entries.
 */
#include "Watch/WatchFolder.h"

#include "Support/Errors.h"
#include "Support/StoredFile.h"
#include "Support/Text.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <sys/stat.h>

namespace WatchFolder {

namespace {

// A file that passed the listing rule: the name serves for ordering and as the monitor's id, the
// path for opening.
struct Listed {
    QString name;
    QString path;
};

// Regular files named *.sql (any case), not hidden. A symbolic link is not a
// regular file, and an entry whose type cannot be read is dropped.
QList<Listed> monitorFiles(const QString &folder)
{
    QList<Listed> found;
    const QDir dir(folder);
    // Left unsorted because the callers order the result themselves, by nameLessThan or through a
    // QMap.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        // Only the part after the last dot counts, so "a.sql.bak" is passed over.
        if (name.startsWith(QLatin1Char('.')) || QFileInfo(name).suffix().toLower() != QLatin1String("sql"))
            continue;
        const QString path = dir.filePath(name);
        struct stat info {};
        // lstat looks at the link itself and not at its target, which is how links fail the
        // regular-file test. A file deleted since the listing fails here as well.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        found.append({name, path});
    }
    return found;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Compares two digit runs by value: leading zeros dropped, then length, then digits.
int compareNumbers(QStringView a, QStringView b)
{
    // The size test keeps one digit, so "000" and "0" compare equal.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // With leading zeros gone, the longer run is the larger number. Nothing is converted to an
    // integer, so runs of any length compare without overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Runs are compared only when both sides stand at a digit. "check2.sql" and "check10.sql"
        // match up to the runs "2" and "10"; one digit against two puts check2 first.
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            if (const int c = compareNumbers(a.mid(i, ei - i), b.mid(j, ej - j)))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        // codePointAt moves i and j past the character it reads, which is what advances this
        // branch.
        const char32_t ca = QChar::toCaseFolded(Text::codePointAt(a, i));
        const char32_t cb = QChar::toCaseFolded(Text::codePointAt(b, j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one name is the beginning of the other, the shorter comes first.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString secondsText(double seconds)
{
    // The shortest text that reads back as the same double, with a fraction.
    char buffer[64];
    // Fixed format avoids exponents, and to_chars ignores the locale. A number too long for the
    // buffer reports an error and becomes "0.0"; a whole number such as 12 becomes "12.0".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc())
        return QStringLiteral("0.0");
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// The file's text; none when it cannot be read or is not UTF-8, and an
// error when it is too large to be a monitor file.
std::variant<std::monostate, QString, WatchFileError> readUTF8(const QString &path)
{
    const StoredFile::Loaded loaded = StoredFile::loadRegular(path, largestMonitorFile);
    if (!loaded.bytes) {
        // The size problem is recognised by the opening words of StoredFile's message, so the two
        // must stay in step. With other wording the file would count as unreadable, and load would
        // leave it out instead of listing it with an error.
        if (loaded.problem.startsWith(QStringLiteral("it is larger than")))
            return WatchFileError::tooLarge(StoredFile::sizeText(largestMonitorFile));
        return {};
    }
    // Stateless makes a character cut off at the end of the bytes an error, instead of being held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*loaded.bytes);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace

QString readFile(const QString &path)
{
    const StoredFile::Loaded loaded = StoredFile::loadRegular(path, largestMonitorFile);
    // For a file that does not exist, the reason is the system's own text for ENOENT.
    if (!loaded.bytes)
        throw MessageError(QStringLiteral("Cannot read %1: %2.")
                               .arg(path, loaded.exists ? loaded.problem : QString::fromLocal8Bit(std::strerror(ENOENT))));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*loaded.bytes);
    if (decoder.hasError())
        throw MessageError(path + QStringLiteral(" is not UTF-8 text."));
    return text;
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

bool nameLessThan(const QString &a, const QString &b)
{
    // The tie-break below makes the order independent of how the folder was listed, since
    // std::sort does not keep equal elements in place.
    if (const int c = naturalCompare(a, b))
        return c < 0;
    // Equal to a person (a.sql and A.sql): a fixed order all the same.
    return Text::compareScalars(a, b) < 0;
}

QStringList files(const QString &folder)
{
    QList<Listed> listed = monitorFiles(folder);
    std::sort(listed.begin(), listed.end(), [](const Listed &a, const Listed &b) { return nameLessThan(a.name, b.name); });
    QStringList paths;
    for (const Listed &file : listed)
        paths.append(file.path);
    return paths;
}

QMap<QString, QString> signature(const QString &folder)
{
    QMap<QString, QString> map;
    for (const Listed &file : monitorFiles(folder)) {
        // These values stand when the file vanishes between the listing and lstat. Its text is
        // then "-1|0.0", which differs from that of a file that could be read.
        qint64 size = -1;
        double modified = 0;
        struct stat info {};
        if (::lstat(QFile::encodeName(file.path).constData(), &info) == 0) {
            size = qint64(info.st_size);
            modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        }
        // A file of 120 bytes changed at 1700000000.25 gives "120|1700000000.25".
        map.insert(file.name, QString::number(size) + QLatin1Char('|') + secondsText(modified));
    }
    return map;
}

QList<WatchEntry> load(const QString &folder, const QTimeZone &systemTimeZone)
{
    QList<WatchEntry> entries;
    for (const Listed &file : monitorFiles(folder)) {
        const auto read = readUTF8(file.path);
        // Files that cannot be read or are not UTF-8 get no entry, unlike oversized ones, which
        // appear with their error.
        if (std::holds_alternative<std::monostate>(read))
            continue;
        const QFileInfo info(file.path);
        QDateTime created = info.birthTime();
        // Some file systems record no creation time, and birthTime is then invalid.
        if (!created.isValid())
            created = info.lastModified();
        if (!created.isValid())
            created = distantPast();
        if (const auto *tooLarge = std::get_if<WatchFileError>(&read))
            entries.append({file.name, *tooLarge, created.toUTC()});
        else
            entries.append({file.name, WatchFileParser::parse(file.name, std::get<QString>(read), systemTimeZone),
                             created.toUTC()});
    }
    std::sort(entries.begin(), entries.end(),
              [](const WatchEntry &a, const WatchEntry &b) { return nameLessThan(a.id, b.id); });
    return entries;
}

QHash<QString, QDateTime> firstSeen(const QList<WatchEntry> &entries, QHash<QString, QDateTime> remembered)
{
    for (const WatchEntry &entry : entries) {
        const auto it = remembered.constFind(entry.id);
        // With 5 March remembered, a file created on 2 March moves the date back, and one created
        // on 9 March leaves it. A file replaced under the same name therefore keeps its earlier
        // date. remembered is the function's own copy, so the caller must store the returned hash.
        if (it == remembered.constEnd() || entry.created < *it)
            remembered.insert(entry.id, entry.created);
    }
    return remembered;
}

} // namespace WatchFolder
