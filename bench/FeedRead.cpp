// One feed file read into entries, as a process of its own, so that its whole
// cost (start, file read, parse, exit) can be set beside `xmllint --stream`
// on the same file (bench/compare-mailweb.sh). Prints what it read.
//
//   FeedRead FILE

#include "Services/Feeds/FeedParser.h"
#include "Support/Errors.h"

#include <QtCore/QByteArray>

#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: FeedRead FILE\n");
        return 64;
    }
    // Mapped, not copied: the parser reads the file's pages as they are,
    // mapped at once rather than one fault at a time.
    const int file = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0) {
        std::fprintf(stderr, "FeedRead: %s cannot be read\n", argv[1]);
        return 1;
    }
    void *mapped = status.st_size > 0
                       ? ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0)
                       : nullptr;
    ::close(file);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "FeedRead: %s cannot be read\n", argv[1]);
        return 1;
    }
    const QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char *>(mapped), mapped ? qsizetype(status.st_size) : 0);
    try {
        const Feed feed = FeedParser::parse(bytes);
        qsizetype dated = 0;
        for (const Feed::Entry &entry : feed.entries)
            dated += entry.published() ? 1 : 0;
        std::printf("%lld entries (%lld dated) from %lld bytes\n", static_cast<long long>(feed.entries.size()),
                    static_cast<long long>(dated), static_cast<long long>(bytes.size()));
        return feed.entries.isEmpty() ? 1 : 0;
    } catch (const QuenlarkError &error) {
        std::fprintf(stderr, "FeedRead: %s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
}
