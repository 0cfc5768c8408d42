/*
 * Describes, as plain values, which page is open in each section that can show more than its list.
 * The static functions build a route with just the fields its page uses and leave the rest empty,
 * and readers rely on that to tell pages and steps apart. Comparison covers every field, which
 * lets a setter recognise that nothing changed.
 */
#pragma once
// The pages of the four sections that nest a page under their list.

#include "Connectors/Connectors.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

struct MonitorsRoute {
    enum class Page { list, choosing, editing, monitor };
    Page page = Page::list;
    std::optional<QString> provider;  // choosing: the picked provider, if any
    std::optional<MonitorKind> kind;  // editing: the kind being edited
    std::optional<QString> monitorID; // editing an existing monitor, or its page

    static MonitorsRoute list() { return {}; }
    // Without a provider this is the first step, picking the provider; with one it is the second,
    // picking the kind.
    static MonitorsRoute choosing(std::optional<QString> provider = std::nullopt)
    {
        return {Page::choosing, std::move(provider), std::nullopt, std::nullopt};
    }
    // The id separates the two uses of the editor: none means a new monitor, a value means an
    // existing one.
    static MonitorsRoute editing(MonitorKind kind, std::optional<QString> id = std::nullopt)
    {
        // The values are matched to the fields by position, so reordering the members means
        // changing these lists too.
        return {Page::editing, std::nullopt, std::move(kind), std::move(id)};
    }
    static MonitorsRoute monitor(QString id) { return {Page::monitor, std::nullopt, std::nullopt, std::move(id)}; }

    bool operator==(const MonitorsRoute &) const = default;
};

struct ConnectorsRoute {
    enum class Page { list, choosing, adding, editing };
    Page page = Page::list;
    // Plain strings, not optionals: on pages that do not use them they are empty, so check the
    // page first.
    QString provider; // adding, editing
    QString name;     // editing

    static ConnectorsRoute list() { return {}; }
    static ConnectorsRoute choosing() { return {Page::choosing, {}, {}}; }
    static ConnectorsRoute adding(QString provider) { return {Page::adding, std::move(provider), {}}; }
    static ConnectorsRoute editing(QString provider, QString name)
    {
        return {Page::editing, std::move(provider), std::move(name)};
    }

    bool operator==(const ConnectorsRoute &) const = default;
};

struct AlertsRoute {
    std::optional<QUuid> alert; // none: the list

    static AlertsRoute list() { return {}; }
    static AlertsRoute page(QUuid id) { return {id}; }
    // Tests whether an id is set, not what it is: even a null QUuid passed to page() counts as a
    // page.
    bool isList() const { return !alert; }
    bool operator==(const AlertsRoute &) const = default;
};

struct AgentsRoute {
    std::optional<QUuid> session; // none: the list

    static AgentsRoute list() { return {}; }
    static AgentsRoute page(QUuid id) { return {id}; }
    bool isList() const { return !session; }
    bool operator==(const AgentsRoute &) const = default;
};
