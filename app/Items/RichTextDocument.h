#pragma once
// An item's HTML body or comment made safe to show with Qt's rich text: a
// fixed set of formatting tags is kept without their attributes; scripts,
// styles, frames, media, forms and every other active content are dropped
// with what they hold; links keep only http, https and mailto addresses
// (resolved against the item's site); images become our own image
// provider's https addresses when images are allowed, and otherwise their
// alternative text. The page around it carries our dark style.

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace RichTextDocument {

// The image provider's id, registered with each engine that shows items.
QString imageProviderID();

// The full page text for a fragment.
QString document(const QString &fragment, const std::optional<QUrl> &base, bool remoteImages);
// The sanitised fragment alone.
QString sanitise(const QString &fragment, const std::optional<QUrl> &base, bool remoteImages);

// The address a followed link opens in the browser or the mail program, or
// none: only http, https and mailto, and never an anchor within the page.
std::optional<QUrl> linkTarget(const QString &href, const std::optional<QUrl> &base);

// "image://<provider>/<the address, percent-encoded>" for an https address;
// none for any other.
std::optional<QString> imageSource(const QUrl &address);
// The https address an image id names; none for any other. After the
// address an id may carry "/a<alternative text, percent-encoded>" and
// "/w<the width to fit, in pixels>".
std::optional<QUrl> imageAddress(const QString &id);
struct ImageFit {
    QString alt;
    int width = 0; // 0: any width
};
ImageFit imageFit(const QString &id);

} // namespace RichTextDocument
