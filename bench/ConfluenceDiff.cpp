// The Confluence version diff as a whole process, the peer of git's word
// diff in bench/compare-confluence.sh: `ConfluenceDiff OLD NEW` reads the
// two versions (storage HTML) from their files and writes the changes as the
// monitor shows them, one changed block a line. It links only what the diff
// needs, as git's diff is a program of its own.

#include "Services/Confluence/ConfluenceVersionDiff.h"

#include <QtCore/QFile>
#include <QtCore/QStringEncoder>

#include <algorithm>
#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ConfluenceDiff OLD NEW\n");
        return 2;
    }
    // Mapped, not copied: the diff reads the files' UTF-8 bytes as they are.
    QFile from(QString::fromLocal8Bit(argv[1])), to(QString::fromLocal8Bit(argv[2]));
    const auto bytes = [](QFile &file) -> std::optional<QByteArray> {
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        if (const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr)
            return QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size());
        return file.readAll();
    };
    const auto old = bytes(from);
    const auto now = bytes(to);
    if (!old || !now) {
        std::fprintf(stderr, "ConfluenceDiff: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    const ConfluenceVersionDiff diff = ConfluenceVersionDiff::fromUtf8(*old, *now);
    // Written as UTF-8 a piece at a time, not copied whole first.
    const QString html = diff.html(2);
    QStringEncoder utf8(QStringEncoder::Utf8);
    static constexpr qsizetype piece = 4096;
    char buffer[3 * piece];
    for (qsizetype at = 0; at < html.size(); at += piece) {
        const char *end = utf8.appendToBuffer(buffer, QStringView(html).sliced(at, std::min(piece, html.size() - at)));
        std::fwrite(buffer, 1, std::size_t(end - buffer), stdout);
    }
    std::fputc('\n', stdout);
    return diff.available() ? 0 : 1;
}
