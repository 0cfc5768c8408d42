#pragma once
// Markdown of issue trackers, task and documentation services as an HTML
// fragment: tables, strikethrough, autolinks and task lists; raw HTML is not
// passed through, and links and images lead only to web and mail addresses.

#include <QtCore/QString>

namespace MarkdownHTML {

// Falls back to PlainText::html of the same text when the library fails.
QString html(const QString &markdown);

} // namespace MarkdownHTML
