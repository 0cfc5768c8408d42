// The Confluence version diff as a whole process, the peer of git's word
// diff in bench/compare-confluence.sh: `ConfluenceDiff OLD NEW` reads the
// two versions (storage HTML) from their files and writes the changes as the
// monitor shows them, one changed block a line. It links only what the diff
// needs, as git's diff is a program of its own.

#include "Services/Confluence/ConfluenceVersionDiff.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringEncoder>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ConfluenceDiff OLD NEW\n");
        return 2;
    }
    // Mapped, not copied: the diff reads the files' UTF-8 bytes as they are,
    // the pages mapped at once rather than one fault at a time.
    const auto bytes = [](const char *path) -> std::optional<QByteArray> {
        const int file = ::open(path, O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (file < 0 || ::fstat(file, &status) != 0) {
            if (file >= 0)
                ::close(file);
            return std::nullopt;
        }
        void *mapped = status.st_size > 0
                           ? ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0)
                           : nullptr;
        ::close(file);
        if (mapped == MAP_FAILED)
            return std::nullopt;
        return QByteArray::fromRawData(static_cast<const char *>(mapped), mapped ? qsizetype(status.st_size) : 0);
    };
    const auto old = bytes(argv[1]);
    const auto now = bytes(argv[2]);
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
