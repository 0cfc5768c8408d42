/*
 * Turns Markdown into an HTML fragment with the cmark-gfm library. The text is parsed into a tree,
 * link and image destinations are restricted in that tree, and the tree is then rendered. The
 * parser, tree and rendered text are C objects freed by hand, so each return path has to release
 * what exists by then.
 */
#include "Connectors/MarkdownHTML.h"

#include "Connectors/ItemFields.h"

#include <QtCore/QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <array>
#include <memory>

namespace {

constexpr std::array<const char *, 4> extensionNames{"table", "strikethrough", "autolink", "tasklist"};

bool isAcceptedDestination(const char *destination)
{
    const QUrl url(QString::fromUtf8(destination));
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

// A script address, a file, a relative path or an anchor leads nowhere: the
// node keeps its words but loses its destination.
void restrictDestinations(cmark_node *document)
{
    cmark_iter *iterator = cmark_iter_new(document);
    cmark_event_type event;
    while ((event = cmark_iter_next(iterator)) != CMARK_EVENT_DONE) {
        // A link is visited once on entry and once on exit; handling the entry alone avoids doing
        // the work twice.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iterator);
        const cmark_node_type type = cmark_node_get_type(node);
        if (type != CMARK_NODE_LINK && type != CMARK_NODE_IMAGE)
            continue;
        const char *destination = cmark_node_get_url(node);
        if (destination && *destination && !isAcceptedDestination(destination))
            cmark_node_set_url(node, "");
    }
    cmark_iter_free(iterator);
}

} // namespace

namespace MarkdownHTML {

QString html(const QString &markdown)
{
    // Has to precede the lookups below, which find an extension by name only once it is
    // registered. A name that is not found is skipped, and its syntax stays plain Markdown.
    cmark_gfm_core_extensions_ensure_registered();

    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    if (!parser)
        return PlainText::html(markdown);
    for (const char *name : extensionNames) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }

    const QByteArray source = markdown.toUtf8();
    cmark_parser_feed(parser, source.constData(), static_cast<size_t>(source.size()));
    cmark_node *document = cmark_parser_finish(parser);
    if (!document) {
        cmark_parser_free(parser);
        return PlainText::html(markdown);
    }

    // Has to run between parsing and rendering, because it edits the tree that the renderer reads.
    restrictDestinations(document);

    // CMARK_OPT_DEFAULT leaves the unsafe option off: raw HTML in the source
    // is replaced by a comment, never passed through.
    char *rendered = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    QString result;
    // Kept apart from the pointer, since the buffer is freed before the result is decided. An
    // empty rendering is still a success and does not trigger the fallback.
    const bool renderedSomething = rendered != nullptr;
    if (rendered) {
        result = QString::fromUtf8(rendered);
        cmark_get_default_mem_allocator()->free(rendered);
    }
    // The extension list used for rendering belongs to the parser, so the parser is freed only
    // after rendering.
    cmark_node_free(document);
    cmark_parser_free(parser);
    if (!renderedSomething)
        return PlainText::html(markdown);
    return result;
}

} // namespace MarkdownHTML
