// Pictures reach item views only through our provider, over https, through
// our fetcher: a real HTTPS server on loopback sees the https request and
// nothing for an http or otherwise blocked address.
#include "HostedServiceFixture.h"
#include "Items/ItemImageProvider.h"
#include "Items/RichTextDocument.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtGui/QImage>
#include <QtQuick/QQuickImageResponse>
#include <QtQuick/QQuickTextureFactory>

#include <gtest/gtest.h>

namespace {

// Runs the event loop in turns of up to 20 ms until the response reports that it is done, and
// gives false after 20 seconds. Refused and failed requests have to report it as well, or the
// tests below would time out.
bool finished(QQuickImageResponse *response)
{
    bool done = false;
    QObject::connect(response, &QQuickImageResponse::finished, [&done] { done = true; });
    const QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

// Encodes the picture in memory. Its sides differ, 4 by 3, so a swapped width and height would be
// noticed.
std::string png()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

TEST(ItemImageProvider, LoadsOnlyHttpsThroughTheFetcher)
{
    WebTest::HostedServiceFixture service(QStringLiteral("images.example.com"));
    const std::string picture = png();
    // The route is set before the server starts, so the first request can already be answered.
    service.routes().Get("/a.png", [&picture](const httplib::Request &, httplib::Response &res) {
        res.set_content(picture, "image/png");
    });
    service.start();
    ItemImageProvider provider(service.fetcher());

    const auto id = [](const QString &address) {
        return RichTextDocument::imageSource(QUrl(address))
            .value_or(QStringLiteral("image://quenlark-items/") + QString::fromLatin1(QUrl::toPercentEncoding(address)))
            .mid(QStringLiteral("image://quenlark-items/").size());
    };

    // An http address on the very host the server answers for, a local file, and a text with no
    // scheme.
    for (const QString &blocked : {QStringLiteral("http://images.example.com/a.png"),
                                   QStringLiteral("file:///etc/hostname"), QStringLiteral("not an address")}) {
        // The caller owns the response, hence the unique_ptr.
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id(blocked), {}));
        ASSERT_TRUE(finished(response.get())) << blocked.toStdString();
        EXPECT_EQ(response->textureFactory(), nullptr) << blocked.toStdString();
    }
    // Has to be read before the https request below, which raises the count. Zero shows that the
    // http address was refused without contacting the server.
    EXPECT_EQ(service.server().requestCount(), 0u);

    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(id(QStringLiteral("https://images.example.com/a.png")), {}));
    ASSERT_TRUE(finished(response.get()));
    // textureFactory() hands the factory over to the caller, so it is held in a unique_ptr as
    // well.
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    ASSERT_NE(texture, nullptr);
    // The size of the served picture shows that its bytes were fetched and decoded.
    EXPECT_EQ(texture->image().size(), QSize(4, 3));
    EXPECT_EQ(service.server().requestCount(), 1u);
}

// A picture wider than its text is shown at the text's width; one that
// fails shows its alternative text, or nothing without one.
TEST(ItemImageProvider, FitsTheWidthAndShowsTheAltTextOfAFailure)
{
    QImage wide(4000, 3000, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // The address is percent-encoded and has no bare slash, so the options that follow it, such as
    // /w560, can be told apart from it.
    const QString address = QStringLiteral("https%3A%2F%2Fx.example%2Fa.png");
    // The height follows the width: 3000 * 560 / 4000 = 420.
    EXPECT_EQ(ItemImageProvider::fitted(wide, address + QStringLiteral("/w560")).size(), QSize(560, 420));
    // With no width option the picture keeps its size.
    EXPECT_EQ(ItemImageProvider::fitted(wide, address).size(), QSize(4000, 3000));
    QImage small(40, 30, QImage::Format_RGB32);
    // The width is an upper limit: a picture 40 wide is not stretched to 560.
    EXPECT_EQ(ItemImageProvider::fitted(small, address + QStringLiteral("/w560")).size(), QSize(40, 30));
    // A null image stands for a failed load. The option that starts with /a carries the
    // alternative text, percent-encoded, so "A%20cat" is read as "A cat".
    const QImage alt = ItemImageProvider::fitted({}, address + QStringLiteral("/aA%20cat/w560"));
    ASSERT_FALSE(alt.isNull());
    // The drawn image also carries its text under the key Description, so the test can read it
    // without looking at pixels.
    EXPECT_EQ(alt.text(QStringLiteral("Description")), QStringLiteral("A cat"));
    EXPECT_TRUE(ItemImageProvider::fitted({}, address + QStringLiteral("/w560")).isNull());
}

// Through the provider: a picture the server does not have shows its text.
TEST(ItemImageProvider, AFailedPictureAnswersWithItsAltText)
{
    // No route is added, so the server has nothing to give for this address.
    WebTest::HostedServiceFixture service(QStringLiteral("images.example.com"));
    service.start();
    ItemImageProvider provider(service.fetcher());
    // An https address is accepted by imageSource(), so its result is used without a fallback. The
    // options come after the address, text before width.
    const QString id = RichTextDocument::imageSource(QUrl(QStringLiteral("https://images.example.com/gone.png")))
                           ->mid(QStringLiteral("image://quenlark-items/").size()) +
                       QStringLiteral("/aGone/w300");
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, {}));
    ASSERT_TRUE(finished(response.get()));
    EXPECT_EQ(response->errorString(), QString());
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->image().text(QStringLiteral("Description")), QStringLiteral("Gone"));
}
