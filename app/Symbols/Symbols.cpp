#include "Symbols/Symbols.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

// The drawing's source, read once per name.
QByteArray source(const QString &name)
{
    // Painted items draw on the scene graph's render thread.
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    const QMutexLocker lock(&mutex);
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QByteArray data;
    // A name is a plain symbol name, never a path.
    if (!name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.')) {
        QFile file(resourcePath(name));
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
    }
    cache.insert(name, data);
    return data;
}

} // namespace

namespace Symbols {

bool has(const QString &name)
{
    return !source(name).isEmpty();
}

QStringList names()
{
    QStringList list;
    const QDir dir(QStringLiteral(":/symbols"));
    for (const QString &file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        list << file.chopped(4);
    return list;
}

QImage image(const QString &name, int pixelSize, const QColor &color, qreal weight)
{
    QByteArray data = source(name);
    if (data.isEmpty() || pixelSize < 1)
        return {};
    if (!qFuzzyCompare(weight, 1.0)) {
        // The root's stroke width sets every stroke that names no width of its own.
        const QByteArray regular = QByteArrayLiteral("stroke-width=\"2\"");
        const qsizetype at = data.indexOf(regular);
        if (at >= 0)
            data.replace(at, regular.size(),
                         QByteArray(QByteArrayLiteral("stroke-width=\"") + QByteArray::number(2.0 * weight, 'f', 2) + '"'));
    }
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    QImage canvas(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    }
    // Black is ink and white a cut-out: what is left of the ink after the
    // white drawn over it becomes the colour's coverage.
    const QRgb tint = color.rgba();
    const int alpha = qAlpha(tint);
    for (int y = 0; y < pixelSize; ++y) {
        auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
        for (int x = 0; x < pixelSize; ++x) {
            const QRgb p = line[x];
            const int coverage = qMax(0, qAlpha(p) - qRed(p)) * alpha / 255;
            line[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), coverage));
        }
    }
    return canvas;
}

} // namespace Symbols
