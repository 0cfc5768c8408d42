/*
 * Puts together the editor's labels, hints and messages from a monitor kind's nouns and columns.
 * The functions keep no state and build on one another: the label functions capitalise the
 * singular noun, the hints put an article before it, and customised() reuses the labels, so a
 * setting goes by the same name in the summary and on its field.
 */
#include "Settings/Editor/EditorWords.h"

#include "Connectors/SQLTypes.h"
#include "Watch/WatchFileParser.h"

namespace EditorWords {

namespace {

// Text made up only of what the watch file parser trims counts as no value.
bool editorWordsBlank(const QString &text)
{
    return WatchFileParser::trimmedBlanks(text).isEmpty();
}

} // namespace

QString capitalised(const QString &noun)
{
    if (noun.isEmpty())
        return noun;
    // Only the first character changes, so capitals further on in the noun stay as they are.
    return noun.left(1).toUpper() + noun.mid(1);
}

// Starts from the first letter and then corrects it by prefix, ignoring case: "order" gives "an
// order", "URL" gives "a URL" and "SQL query" gives "an SQL query". An empty noun gives "a "
// alone.
QString withArticle(const QString &noun)
{
    static const QString vowels = QStringLiteral("aeiouAEIOU");
    // Words whose first letter is a vowel but that start with a consonant
    // sound, and the reverse.
    static const QStringList consonantSound{QStringLiteral("uni"), QStringLiteral("use"), QStringLiteral("user"),
                                            QStringLiteral("one"), QStringLiteral("eu"), QStringLiteral("uri"),
                                            QStringLiteral("url")};
    static const QStringList vowelSound{QStringLiteral("hour"), QStringLiteral("honest"), QStringLiteral("heir"),
                                        QStringLiteral("sql"), QStringLiteral("http"), QStringLiteral("html")};
    const QString lower = noun.toLower();
    bool an = !noun.isEmpty() && vowels.contains(noun.front());
    // The lists match the start of the noun, so "uni" also covers "unique row". The vowel list is
    // checked last and would win if both matched.
    for (const QString &start : consonantSound)
        if (lower.startsWith(start))
            an = false;
    for (const QString &start : vowelSound)
        if (lower.startsWith(start))
            an = true;
    return (an ? QStringLiteral("an ") : QStringLiteral("a ")) + noun;
}

QString rowCount(qint64 count, bool truncated, const MonitorKind::Noun &noun)
{
    // The singular is used only for exactly one row. A cut-off count of 1 means at least one, and
    // so reads "1+ rows match now".
    return QString::number(count) + (truncated ? QStringLiteral("+") : QString()) + QLatin1Char(' ')
           + (count == 1 && !truncated ? noun.one : noun.many) + QStringLiteral(" match now");
}

QString newRowsLabel(const MonitorKind &kind)
{
    // A kind with an alert column speaks of items that need attention instead of new ones.
    if (kind.alertColumn)
        return QStringLiteral("Its ") + kind.noun.many + QStringLiteral(" need you");
    return QStringLiteral("New ") + kind.noun.many + QStringLiteral(" appear");
}

QString countLabel(const MonitorKind &kind)
{
    return capitalised(kind.noun.one) + QStringLiteral(" count crosses a threshold");
}

QString comparisonFieldLabel(const MonitorKind &kind)
{
    return capitalised(kind.noun.one) + QStringLiteral(" count is");
}

QString identityLabel(const MonitorKind &kind)
{
    return capitalised(kind.noun.one) + QStringLiteral(" identity");
}

QString identityPlaceholder(const MonitorKind &kind)
{
    // Shows the columns used when the field is left empty, or an example name when the kind has
    // none.
    return kind.identityColumns.isEmpty() ? QStringLiteral("ORDER_ID") : kind.identityColumns.join(QStringLiteral(", "));
}

QString identityHint(const MonitorKind &kind)
{
    QString hint;
    // With the columns REPO and RUN and the noun "run" this reads "Columns that name a run; REPO,
    // RUN unless given." A kind without columns gets the consequence spelled out instead: a
    // changed value makes the row count as new.
    if (!kind.identityColumns.isEmpty())
        hint = QStringLiteral("Optional. Columns that name ") + withArticle(kind.noun.one) + QStringLiteral("; ")
               + kind.identityColumns.join(QStringLiteral(", ")) + QStringLiteral(" unless given.");
    else
        hint = QStringLiteral("Optional. Columns that name ") + withArticle(kind.noun.one)
               + QStringLiteral(", like ORDER_ID. Without them, ") + withArticle(kind.noun.one)
               + QStringLiteral(" whose values change counts as new.");
    return hint + QStringLiteral(" The first check only records what already matches.");
}

QString lineLabel(const MonitorKind &kind)
{
    return capitalised(kind.noun.one) + QStringLiteral(" line");
}

QString lineHint(const MonitorKind &kind)
{
    // {COLUMN} is shown to the user as written; nothing is filled in here.
    return QStringLiteral("Optional. How ") + withArticle(kind.noun.one)
           + QStringLiteral(" reads in the island; {COLUMN} is replaced by its value.");
}

QStringList customised(const MonitorKind &kind, const Customised &values)
{
    QStringList names;
    // Identity columns count only while the trigger uses them, so a value left over from another
    // trigger is not listed.
    if (values.countsIdentity && !editorWordsBlank(values.keyColumns))
        names.append(identityLabel(kind));
    if (!editorWordsBlank(values.title))
        names.append(lineLabel(kind));
    // Without a dialect the three location fields are passed over, even if they hold text.
    // Warehouse and schema are listed only if the dialect has a word for them, which then serves
    // as the name.
    if (values.dialect) {
        if (values.dialect->warehouse && !editorWordsBlank(values.warehouse))
            names.append(*values.dialect->warehouse);
        if (!editorWordsBlank(values.database))
            names.append(values.dialect->database);
        if (values.dialect->schema && !editorWordsBlank(values.schema))
            names.append(*values.dialect->schema);
    }
    return names;
}

QString noMatches(const MonitorKind::Noun &noun)
{
    return QStringLiteral("No ") + noun.many + QStringLiteral(" match right now.");
}

QString andMore(const MonitorKind::Noun &noun, qint64 rest)
{
    return QStringLiteral("And ") + noun.count(rest) + QStringLiteral(" more.");
}

QString testIdle()
{
    return QStringLiteral("Runs the query once. Nothing is saved or alerted.");
}

QString conflict()
{
    return QStringLiteral("This monitor's file changed on disk since you opened it. Go back and open it again to see the change.");
}

QString unreadable(const QString &reason)
{
    // The reason comes last, after the colon, so it can be a sentence of its own.
    return QStringLiteral("The form cannot read this file, so it is shown as text and saved only as you write it: ")
           + reason;
}

} // namespace EditorWords
