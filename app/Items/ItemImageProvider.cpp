#include "Items/ItemImageProvider.h"

#include "Items/RichTextDocument.h"
#include "Transports/HTTP.h"

#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtQuick/QQuickTextureFactory>

namespace {

class ItemImageResponse : public QQuickImageResponse {
public:
    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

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

} // namespace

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
        QMetaObject::invokeMethod(response, [response] { response->finish({}, QStringLiteral("blocked")); },
                                  Qt::QueuedConnection);
        return response;
    }
    m_pool->start([response, http = m_http, url = *address, requestedSize] {
        QImage image;
        QString error;
        try {
            const HTTPReply reply = http->get(url, {}, largestImage);
            if (reply.status >= 200 && reply.status < 300)
                image = QImage::fromData(reply.body);
            if (image.isNull())
                error = QStringLiteral("not a picture");
            else if (requestedSize.isValid() && !requestedSize.isEmpty())
                image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        } catch (const std::exception &) {
            error = QStringLiteral("could not load");
        }
        QMetaObject::invokeMethod(response, [response, image, error] { response->finish(image, error); },
                                  Qt::QueuedConnection);
    });
    return response;
}
