#pragma once
// The first pass over a message's HTML body: elements that run code or load
// other documents (scripts, frames, objects, applets) go with their content,
// the remaining tags of such elements and of forms, bases and metas go,
// event-handler attributes go, and script addresses in links and sources
// become "#". Each rule is one forward scan, linear in the text: a body left
// with thousands of unclosed tags costs no more than a clean one.
//
// This is no sanitiser ("<scr<script>ipt>" comes out as "<script>"): the item
// views show mail only through their own (app/Items/RichTextDocument).

#include <QtCore/QString>

namespace MailHTML {

QString rewritten(const QString &html);

} // namespace MailHTML
