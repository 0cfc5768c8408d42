// One feed file read into entries, as a process of its own, so that its whole
// cost (start, file read, parse, exit) can be set beside `xmllint --stream`
// on the same file (bench/compare-mailweb.sh). Prints what it read.
//
//   FeedRead FILE

#include "Services/Feeds/FeedParser.h"
#include "Support/Errors.h"

#include <QtCore/QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: FeedRead FILE\n");
        return 64;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "FeedRead: %s cannot be read\n", argv[1]);
        return 1;
    }
    // Mapped, not copied: the parser reads the file's pages as they are.
    uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size())
                                    : file.readAll();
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
