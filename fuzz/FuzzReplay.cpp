// Runs one harness over each file of a folder of inputs, once each, without
// the fuzzer: what the tests do with the seeds, so a harness that fails on
// its seeds (or no longer builds) fails the tests.
//
//   fuzz_replay HARNESS FOLDER|FILE...
#include "FuzzHarnesses.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_replay HARNESS FOLDER|FILE...\n");
        return 2;
    }
    // The rich-text harness lays text out, which needs fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const FuzzHarness *harness = nullptr;
    for (const FuzzHarness &each : fuzzHarnesses)
        if (std::strcmp(each.name, argv[1]) == 0)
            harness = &each;
    if (!harness) {
        std::fprintf(stderr, "fuzz_replay: no harness named %s\n", argv[1]);
        return 2;
    }
    QStringList files;
    for (int i = 2; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else {
            files << path;
        }
    }
    files.sort();
    if (files.isEmpty()) {
        std::fprintf(stderr, "fuzz_replay: no inputs for %s\n", harness->name);
        return 1;
    }
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzz_replay: cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        std::printf("%s: %s (%lld bytes)\n", harness->name, qPrintable(QFileInfo(path).fileName()),
                    static_cast<long long>(bytes.size()));
        std::fflush(stdout);
        harness->run(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    }
    std::printf("%s: %lld inputs\n", harness->name, static_cast<long long>(files.size()));
    return 0;
}
