#pragma once
// What the embedded view of an item's body may do with a navigation it is
// asked for. It shows only the content it was given: it never browses,
// follows a script's redirect or submits a form; followed web and mail links
// are handed to the operating system instead.

#include <QtCore/QUrl>

#include <optional>

struct PageNavigation {
    enum class Kind { allow, cancel, openInBrowser };
    // What started the navigation.
    enum class Cause { load, link, other };

    Kind kind = Kind::cancel;
    std::optional<QUrl> url; // set only for openInBrowser

    static PageNavigation allow() { return {Kind::allow, std::nullopt}; }
    static PageNavigation cancel() { return {Kind::cancel, std::nullopt}; }
    static PageNavigation openInBrowser(QUrl url) { return {Kind::openInBrowser, std::move(url)}; }

    // `isMainFrame` is false for an embedded frame or a new window;
    // `expectsLoad` is set by the view just before it loads new content and
    // cleared after the first allow, so each content change lets exactly one
    // main-frame load through. `page` is the address the view shows now.
    static PageNavigation decide(const std::optional<QUrl> &address, Cause cause, bool isMainFrame,
                                 bool expectsLoad, const std::optional<QUrl> &page);

    // The web view's navigation type: -1 (started by the program) is a load,
    // 0 (a followed link) a link, anything else (forms, history, reloads)
    // other.
    static Cause causeOf(int navigationType);

    // An address with a fragment that names the page shown, "/" at either end
    // of either address ignored.
    static bool isWithin(const QUrl &address, const std::optional<QUrl> &page);

    bool operator==(const PageNavigation &) const = default;
};
