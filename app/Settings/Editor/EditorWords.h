#pragma once
// The monitor editor's own words, made from the monitor kind's nouns and the
// draft: the row count of a test, the alert card's labels, the advanced
// section's hints and summary. Pure, so the tables of cases are tested
// without a view.

#include "Connectors/Connectors.h"
#include "Connectors/SQLTypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct ResultSet;
struct SQLDialect;

namespace EditorWords {

// "row" -> "Row".
QString capitalised(const QString &noun);
// "a row", "an order", "an hour": the article goes with the sound of the
// noun's first letter.
QString withArticle(const QString &noun);

// "0 rows match now", "1 row match now", "12 rows match now", "100+ rows match now".
QString rowCount(qint64 count, bool truncated, const MonitorKind::Noun &noun);

// The "Alert when" options.
QString newRowsLabel(const MonitorKind &kind);
QString countLabel(const MonitorKind &kind);
// "Row count is".
QString comparisonFieldLabel(const MonitorKind &kind);

// The advanced section.
QString identityLabel(const MonitorKind &kind);
QString identityPlaceholder(const MonitorKind &kind);
QString identityHint(const MonitorKind &kind);
QString lineLabel(const MonitorKind &kind);
QString lineHint(const MonitorKind &kind);

struct Customised {
    bool countsIdentity = false; // the trigger is new rows
    QString keyColumns;
    QString title;
    std::optional<SQLDialect> dialect; // present only for a SQL warehouse
    QString warehouse;
    QString database;
    QString schema;
};
// Names of the advanced settings that hold a value, in order.
QStringList customised(const MonitorKind &kind, const Customised &values);

// "No rows match right now."
QString noMatches(const MonitorKind::Noun &noun);
// "And 3 failed runs more."
QString andMore(const MonitorKind::Noun &noun, qint64 rest);

// The test bar's idle line.
QString testIdle();
// The conflict sentence of a save whose file changed on disk.
QString conflict();
// The line over the text body of a file the form cannot read.
QString unreadable(const QString &reason);

} // namespace EditorWords
