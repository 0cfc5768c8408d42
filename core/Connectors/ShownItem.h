#pragma once
// An item as views show it: every one-line text a service sent (reference,
// title, state, names, labels, facts, glance, aside, link titles) through
// Text::shown. The bodies are HTML, sanitised apart.

struct ItemDetail;

ItemDetail shownItem(const ItemDetail &item);
