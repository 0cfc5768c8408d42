/*
 * Paints a blurred rounded rectangle in two stages: render() works out the coverage in device
 * pixels, and paint() tints it with the colour. The coverage is cached by pixel size, radius, blur
 * and ratio, so a new colour costs only the tinting. The setters share one signal and ask for a
 * repaint.
 */
#include "Theme/SoftShadow.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <vector>

namespace {

// One pass of a box blur of the given half width over a row or a column of
// the alpha values.
void boxBlur(std::vector<int> &values, int width, int height, int half, bool horizontal)
{
    if (half < 1)
        return;
    const int lines = horizontal ? height : width, length = horizontal ? width : height;
    const int window = 2 * half + 1;
    // Holds the unblurred row or column, because the results overwrite values that the running sum
    // still has to subtract.
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> int & { return horizontal ? values[l * width + i] : values[i * width + l]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        // The sum starts as the window around position 0; positions outside the image count as
        // zero, so coverage fades towards its edges.
        for (int i = -half; i <= half; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum / window;
            // Sliding the window keeps the cost per pixel independent of its size: with half 2 at
            // i = 5, position 3 leaves and position 8 enters.
            const int out = i - half, in = i + half + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void SoftShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT shadowChanged();
    update();
}

void SoftShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT shadowChanged();
    update();
}

void SoftShadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(blur, m_blur))
        return;
    m_blur = std::max<qreal>(0, blur);
    Q_EMIT shadowChanged();
    update();
}

QImage SoftShadow::render(QSize pixels, qreal radius, qreal blur, qreal ratio)
{
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    const qreal inset = blur * ratio;
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(pixels)).adjusted(inset, inset, -inset, -inset);
    // A blur of at least half the width or height leaves no rectangle, and the result is fully
    // transparent.
    if (body.isEmpty())
        return shape;
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal r = std::min({radius * ratio, body.width() / 2, body.height() / 2});
        path.addRoundedRect(body, r, r);
        painter.fillPath(path, Qt::black);
    }
    const int w = pixels.width(), h = pixels.height();
    std::vector<int> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(line[x]);
    }
    // Three box passes come close to a Gaussian whose reach is the blur.
    const int half = std::max(1, int(blur * ratio / 3.0 + 0.5));
    // With blur 8 at ratio 2, half is int(5.83) = 5, so three passes spread the coverage by 15
    // pixels, which stays within the 16-pixel inset.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, half, true);
        boxBlur(alpha, w, h, half, false);
    }
    QImage out(pixels, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        uchar *line = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = uchar(std::clamp(alpha[size_t(y) * w + x], 0, 255));
    }
    return out;
}

void SoftShadow::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (pixels.isEmpty())
        return;
    if (pixels != m_cacheSize || m_radius != m_cacheRadius || m_blur != m_cacheBlur || ratio != m_cacheRatio) {
        m_cache = render(pixels, m_radius, m_blur, ratio);
        m_cacheSize = pixels;
        m_cacheRadius = m_radius;
        m_cacheBlur = m_blur;
        m_cacheRatio = ratio;
    }
    // The coverage, in the shadow's colour.
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(m_color);
    {
        QPainter mask(&tinted);
        // DestinationIn multiplies the fill by the mask's alpha, so the colour's own alpha still
        // counts: 90 under a coverage of 128 gives about 45.
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.drawImage(0, 0, m_cache);
    }
    // Set after masking, so the mask is drawn pixel for pixel and only the final drawing is scaled
    // to the item's logical size.
    tinted.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), tinted);
}

#include "moc_SoftShadow.cpp"
