// The Confluence version diff as a whole process, the peer of git's word
// diff in bench/compare-confluence.sh: `ConfluenceDiff OLD NEW` reads the
// two versions (storage HTML) from their files and writes the changes as the
// monitor shows them, one changed block a line. It links only what the diff
// needs, as git's diff is a program of its own.

#include "Services/Confluence/ConfluenceVersionDiff.h"

#include <QtCore/QFile>

#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ConfluenceDiff OLD NEW\n");
        return 2;
    }
    const auto read = [](const char *path) -> std::optional<QString> {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Mapped, not copied: the text is made from the file's pages as they are.
        if (const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr)
            return QString::fromUtf8(reinterpret_cast<const char *>(mapped), file.size());
        return QString::fromUtf8(file.readAll());
    };
    const auto from = read(argv[1]);
    const auto to = read(argv[2]);
    if (!from || !to) {
        std::fprintf(stderr, "ConfluenceDiff: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    const ConfluenceVersionDiff diff(*from, *to);
    const QByteArray out = diff.html(2).toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return diff.available() ? 0 : 1;
}
