// A file of mail messages decoded, as a process of its own, so that its
// whole cost (start, file read, decoding, exit) can be set beside Python's
// email reading the same file (bench/compare-mailweb.sh). Prints what it
// decoded; fails when it found no multipart message.
//
//   MIMERead FILE

#include "MIMEBenchWork.h"

#include <QtCore/QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MIMERead FILE\n");
        return 64;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "MIMERead: %s cannot be read\n", argv[1]);
        return 1;
    }
    // Mapped, not copied: the messages are read from the file's pages as they are.
    const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size())
                                    : file.readAll();
    const MIMEBenchCounts counts = mimeBenchDecode(bytes);
    std::printf("%lld messages, parts: %lld, %lld characters\n", static_cast<long long>(counts.messages),
                static_cast<long long>(counts.parts), static_cast<long long>(counts.characters));
    return counts.messages > 0 && counts.parts >= counts.messages * 2 ? 0 : 1;
}
