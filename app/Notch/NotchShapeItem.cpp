/*
 * Paints the path that m_shape builds for the item's size, in one of three ways: a stroked
 * outline, a plain fill, or a blurred silhouette tinted with the colour. A positive outline width
 * wins over the blur. Property changes meet in shapeChanged, which only schedules a repaint, so
 * paint() reads the current values afresh and nothing is cached between frames.
 */
#include "Notch/NotchShapeItem.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

NotchShapeItem::NotchShapeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The outline and dash properties have no setter here; their generated writes emit
    // shapeChanged too, so this one connection covers them.
    connect(this, &NotchShapeItem::shapeChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

namespace {

// Three passes of a box blur over the alpha channel approach a Gaussian.
void blurAlpha(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    QList<int> line(std::max(w, h));
    auto pass = [&](bool rows) {
        const int count = rows ? h : w;
        const int length = rows ? w : h;
        for (int i = 0; i < count; ++i) {
            auto at = [&](int j) -> uchar & {
                return (rows ? image.scanLine(i) + j * 4 : image.scanLine(j) + i * 4)[3];
            };
            // The pass writes over the pixels it averages, so it reads from this copy.
            for (int j = 0; j < length; ++j)
                line[j] = at(j);
            // Pixels beyond the image count as clear, which lets the alpha fade towards the
            // borders.
            int sum = 0;
            for (int j = -radius; j <= radius; ++j)
                sum += (j >= 0 && j < length) ? line[j] : 0;
            for (int j = 0; j < length; ++j) {
                at(j) = uchar(sum / (2 * radius + 1));
                const int out = j - radius;
                const int in = j + radius + 1;
                // Slide the window instead of summing it again: with radius 1, going from j = 2 to
                // 3 drops pixel 1 and adds pixel 4.
                sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

} // namespace

void NotchShapeItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_outlineWidth > 0) {
        // A stroke is centred on its path, so half its width is kept free on each side to stay
        // inside the item.
        const double half = m_outlineWidth / 2;
        QPen pen(m_color, m_outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        if (m_dashOn > 0)
            pen.setDashPattern({m_dashOn / m_outlineWidth, m_dashOff / m_outlineWidth});
        painter->strokePath(m_shape.path(QRectF(half, half, width() - 2 * half, height() - 2 * half)), pen);
        return;
    }
    if (m_blur <= 0) {
        painter->fillPath(m_shape.path(QRectF(0, 0, width(), height())), m_color);
        return;
    }
    const QRectF shape(m_blur, m_blur, width() - 2 * m_blur, height() - 2 * m_blur);
    // The margins can use up the whole item: a width of 20 with blur 10 leaves no shape.
    if (shape.isEmpty())
        return;
    QImage image(int(std::ceil(width())), int(std::ceil(height())), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(m_shape.path(shape), Qt::black);
    }
    // Three passes spread the alpha by three radii, so a third of the margin keeps it inside: blur
    // 10 gives radius 3 and a reach of 9.
    blurAlpha(image, std::max(1, int(m_blur / 3)));
    // Colour the blurred alpha.
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(m_color);
    {
        QPainter p(&tinted);
        // Keeps the fill only in proportion to the mask's alpha; the mask's black never shows.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, image);
    }
    painter->drawImage(0, 0, tinted);
}

void NotchShapeItem::setBlur(double blur)
{
    if (blur == m_blur)
        return;
    m_blur = blur;
    Q_EMIT shapeChanged();
}

void NotchShapeItem::setEdge(const QString &edge)
{
    const auto parsed = NotchEdges::fromRaw(edge);
    // An unknown edge name leaves the current edge in place, without a signal.
    if (!parsed || *parsed == m_shape.edge)
        return;
    m_shape.edge = *parsed;
    Q_EMIT shapeChanged();
}

QSizeF NotchShapeItem::joining() const
{
    return m_shape.joining ? QSizeF(m_shape.joining->width, m_shape.joining->height) : QSizeF();
}

void NotchShapeItem::setJoining(QSizeF size)
{
    // A size with either side zero or negative clears the joined notch.
    const std::optional<HardwareNotch> next = size.isEmpty() ? std::nullopt
                                                             : std::optional(HardwareNotch{size.width(), size.height()});
    if (next == m_shape.joining)
        return;
    m_shape.joining = next;
    Q_EMIT shapeChanged();
}

void NotchShapeItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT shapeChanged();
}

#include "moc_NotchShapeItem.cpp"
