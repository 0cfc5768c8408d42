#pragma once
// The only way an item view loads a picture (an image in a body, an
// avatar): the address must be https, it is fetched through our fetcher
// off the main thread, at most 8 MiB, and decoded here. Anything else, or a
// failure, gives no picture, and the view shows its stand-in.

#include <QtQuick/QQuickAsyncImageProvider>

#include <memory>

class HTTPFetching;
class QImage;
class QThreadPool;

class ItemImageProvider : public QQuickAsyncImageProvider {
public:
    static constexpr qint64 largestImage = qint64(8) << 20;

    explicit ItemImageProvider(std::shared_ptr<HTTPFetching> http);
    ~ItemImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The picture as the id asks it shown: no wider than its width; a
    // failed one (null) as its alternative text, or nothing without one.
    static QImage fitted(QImage image, const QString &id);

private:
    std::shared_ptr<HTTPFetching> m_http;
    std::unique_ptr<QThreadPool> m_pool;
};
