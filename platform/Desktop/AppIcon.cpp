#include "platform/Desktop/AppIcon.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace AppIcon {

namespace {

// Writes the bytes unless the file holds them already.
std::optional<QString> put(const QString &path, const QByteArray &bytes)
{
    // Read only a regular file of the icon's own size: a FIFO or a huge
    // file in its place is never opened for reading, only replaced.
    const QFileInfo info(path);
    QFile existing(path);
    if (info.isFile() && info.size() == bytes.size() && existing.open(QIODevice::ReadOnly)
        && existing.readAll() == bytes)
        return std::nullopt;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("The folder of %1 could not be made.").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace

QString name()
{
    return QStringLiteral("quenlark");
}

const QList<int> &sizes()
{
    static const QList<int> list{16, 22, 24, 32, 48, 64, 128, 256};
    return list;
}

std::optional<QString> install(const QString &dataHome, const QByteArray &svg)
{
    // Every picture is drawn before anything is written: a drawing that
    // does not render leaves the theme as it was.
    QList<QByteArray> pictures;
    for (const int size : sizes()) {
        QBuffer source;
        source.setData(svg);
        QImageReader reader(&source, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull())
            return QStringLiteral("The icon could not be drawn at %1 pixels: %2").arg(size).arg(reader.errorString());
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        pictures << png;
    }
    const QString theme = dataHome + QStringLiteral("/icons/hicolor/");
    for (qsizetype i = 0; i < sizes().size(); ++i)
        if (const auto problem = put(theme + QStringLiteral("%1x%1/apps/").arg(sizes()[i]) + name() + QStringLiteral(".png"),
                                     pictures[i]))
            return problem;
    return put(theme + QStringLiteral("scalable/apps/") + name() + QStringLiteral(".svg"), svg);
}

} // namespace AppIcon
