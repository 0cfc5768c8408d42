#pragma once
// The forms the editor shows for Notion queries: a database and a people
// property with an optional JSON filter, the same with a window and a switch
// for recent edits, and a list of pages for open comments.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct NotionRowsForm {
    QString source;
    QString person;
    QString filter;

    static std::optional<NotionRowsForm> fromQuery(const QString &text);
    QString query() const;
    bool operator==(const NotionRowsForm &) const = default;
};

struct NotionEditedForm {
    QString source;
    QString person;
    QString filter;
    QString within = defaultWindow();
    bool othersOnly = false;

    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("24h"); }
    // "1 hour", "7 days".
    static QString label(const QString &window);
    static std::optional<NotionEditedForm> fromQuery(const QString &text);
    QString query() const;
    bool operator==(const NotionEditedForm &) const = default;
};

struct NotionCommentsForm {
    QStringList pages;
    bool othersOnly = false;

    static constexpr int maxPages = 10;
    static std::optional<NotionCommentsForm> fromQuery(const QString &text);
    QString query() const;
    bool operator==(const NotionCommentsForm &) const = default;
};
