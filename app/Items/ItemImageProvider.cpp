/*
 * Turns an image id into a finished response. The id gives an address, which a pool of two threads
 * fetches, decodes and scales to the requested size; the result then passes through fitted, which
 * narrows it or draws the alternative text. Both the refused and the fetched path end in a queued
 * call to finish.
 */
#include "Items/ItemImageProvider.h"

#include "Items/RichTextDocument.h"
#include "Transports/HTTP.h"

#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQuick/QQuickTextureFactory>

namespace {

class ItemImageResponse : public QQuickImageResponse {
public:
    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    // The picture and error are set before the signal, because its receiver reads them through
    // textureFactory and errorString.
    void finish(QImage image, QString error)
    {
        m_image = std::move(image);
        m_error = std::move(error);
        Q_EMIT finished();
    }

private:
    QImage m_image;
    QString m_error;
};

// What a picture that fails shows in its place: its alternative text in the
// style of the text that replaces a blocked picture; nothing without one.
QImage altPicture(const QString &alt)
{
    if (alt.isEmpty())
        return {};
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(alt, Qt::ElideRight, 600);
    // The text is cut at 600 pixels and gets 8 more on each side: one 100 pixels wide makes a
    // picture of 116, and none exceeds about 616.
    const QSize size(metrics.horizontalAdvance(shown) + 16, metrics.height() + 4);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x24, 0x24, 0x26));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    painter.setPen(QColor(0x8a, 0x8a, 0x8a));
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, shown);
    painter.end();
    // The image carries the full text, even where the drawn one was shortened.
    image.setText(QStringLiteral("Description"), alt);
    return image;
}

} // namespace

// With a fit width of 600, a picture of 1200 by 800 becomes 600 by 400 and one 300 wide stays as
// it is. A width of 0 sets no limit.
QImage ItemImageProvider::fitted(QImage image, const QString &id)
{
    const RichTextDocument::ImageFit fit = RichTextDocument::imageFit(id);
    if (image.isNull())
        return altPicture(fit.alt);
    // A picture wider than the text it sits in is shown at the text's width.
    if (fit.width > 0 && image.width() > fit.width)
        image = image.scaledToWidth(fit.width, Qt::SmoothTransformation);
    return image;
}

ItemImageProvider::ItemImageProvider(std::shared_ptr<HTTPFetching> http)
    : m_http(std::move(http)), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(2);
}

ItemImageProvider::~ItemImageProvider()
{
    m_pool->waitForDone();
}

QQuickImageResponse *ItemImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new ItemImageResponse;
    const auto address = RichTextDocument::imageAddress(id);
    if (!address || !m_http) {
        // Not an https address: nothing is fetched.
        QMetaObject::invokeMethod(
            response,
            [response, alt = fitted({}, id)] { response->finish(alt, alt.isNull() ? QStringLiteral("blocked") : QString()); },
            Qt::QueuedConnection);
        return response;
    }
    m_pool->start([response, http = m_http, url = *address, requestedSize, id] {
        QImage image;
        QString error;
        try {
            const HTTPReply reply = http->get(url, {}, largestImage);
            // Any other status leaves the image null, so it ends like a body that cannot be
            // decoded.
            if (reply.status >= 200 && reply.status < 300)
                image = QImage::fromData(reply.body);
            if (image.isNull())
                error = QStringLiteral("not a picture");
            else if (requestedSize.isValid() && !requestedSize.isEmpty())
                image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        } catch (const std::exception &) {
            error = QStringLiteral("could not load");
        }
        image = fitted(std::move(image), id);
        // Its alternative text stands in for a picture that failed.
        if (!image.isNull())
            error.clear();
        // This runs on a pool thread; the queued call moves finish to the response's own thread.
        QMetaObject::invokeMethod(response, [response, image, error] { response->finish(image, error); },
                                  Qt::QueuedConnection);
    });
    return response;
}
