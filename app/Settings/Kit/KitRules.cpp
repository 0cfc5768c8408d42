/*
 * Holds the decisions behind the kit's controls as functions without stored state: the result
 * depends on the arguments alone, so they can be tested without a window. Button colours are
 * mostly white at varying opacity, with errorTint shared by the destructive variants. The longest
 * rule, windowButtons, turns a desktop's layout text into two lists of names.
 */
#include "Settings/Kit/KitRules.h"

namespace KitRules {

QList<HintRow> hintRows(const QString &hint)
{
    QList<HintRow> rows;
    for (const QString &line : hint.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The space counts: "- one" becomes the bullet "one", while "-one" stays a plain row with
        // its dash.
        if (line.startsWith(QStringLiteral("- ")))
            rows.append({true, line.mid(2)});
        else
            rows.append({false, line});
    }
    return rows;
}

bool usesMonospacedFont(bool monospaced, const QString &placeholder, const QString &text)
{
    if (!monospaced)
        return false;
    if (!text.isEmpty())
        return true;
    // Only the prompt is visible now; one without spaces, such as a sample key, counts as code.
    return !placeholder.contains(QLatin1Char(' '));
}

std::optional<QString> linkHost(const QUrl &link)
{
    const QString host = link.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

QString linkTitle(const QString &host)
{
    return QStringLiteral("Open ") + host;
}

ButtonMetrics buttonMetrics(ButtonSize size)
{
    switch (size) {
    case ButtonSize::small: return {22, 9, 11, true};
    case ButtonSize::regular: return {28, 12, 12.5, false};
    case ButtonSize::large: return {34, 16, 13, true};
    }
    // Reached only by a value outside the enumerators, which gets the regular metrics.
    return {28, 12, 12.5, false};
}

QColor buttonFill(ButtonKind kind, bool hovered, bool pressed)
{
    // Feedback runs in opposite directions: standard grows more opaque from 0.08 through 0.13 to
    // 0.18, prominent fades from 0.95 through 0.86 to 0.74.
    const float opacity = kind == ButtonKind::standard ? (pressed ? 0.18f : hovered ? 0.13f : 0.08f)
                                                       : (pressed ? 0.74f : hovered ? 0.86f : 0.95f);
    return QColor::fromRgbF(1, 1, 1, opacity);
}

QColor buttonForeground(ButtonKind kind, bool destructive, bool hovered)
{
    // A prominent button ignores destructive and keeps black text, because its fill is nearly
    // white.
    if (destructive && kind == ButtonKind::standard)
        return errorTint();
    if (kind == ButtonKind::prominent)
        return QColor(Qt::black);
    return QColor::fromRgbF(1, 1, 1, hovered ? 1.0f : 0.9f);
}

QColor iconButtonFill(bool hovered, bool pressed)
{
    return QColor::fromRgbF(1, 1, 1, pressed ? 0.16f : hovered ? 0.09f : 0.0f);
}

QColor iconButtonForeground(bool destructive, bool hovered)
{
    if (destructive)
        return errorTint();
    return QColor::fromRgbF(1, 1, 1, hovered ? 0.95f : 0.6f);
}

bool takesHover(bool enabled, bool inside)
{
    return enabled && inside;
}

bool footerShowsMessage(const QString &message)
{
    return !message.isEmpty();
}

QString footerSymbol(bool isError, const QString &symbol)
{
    return isError ? QStringLiteral("exclamationmark.triangle.fill") : symbol;
}

QString deletionTitle(const std::optional<QString> &name)
{
    if (!name)
        return {};
    return QStringLiteral("Delete \u201C") + *name + QStringLiteral("\u201D?");
}

QString countedLabel(const QString &title, const std::optional<qint64> &count)
{
    return count ? title + QStringLiteral(", ") + QString::number(*count) : title;
}

QColor errorTint()
{
    return QColor::fromRgbF(1.0f, 0.36f, 0.30f);
}

// Traced for 'appmenu:minimize,maximize,close' with its quotes: they are stripped, the colon
// splits the text, "appmenu" is unknown and dropped, so left is empty and right is minimise, zoom,
// close.
WindowButtons windowButtons(const QString &layout)
{
    QString text = layout.trimmed();
    // gsettings prints the value quoted.
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    const qsizetype colon = text.indexOf(u':');
    // A lone ":" passes this test, as it names two empty sides; it ends up with just the close
    // button added below.
    if (text.isEmpty() || colon < 0)
        return {{}, {QStringLiteral("minimise"), QStringLiteral("zoom"), QStringLiteral("close")}};
    const auto side = [](QStringView part) {
        QStringList names;
        for (QStringView word : part.split(u',')) {
            const QString name = word.trimmed().toString();
            const QString ours = name == u"minimize" ? QStringLiteral("minimise")
                                 : name == u"maximize" ? QStringLiteral("zoom")
                                 : name == u"close" ? QStringLiteral("close") : QString();
            // Unknown words and repeats on the same side are skipped, so the first mention sets
            // the order.
            if (!ours.isEmpty() && !names.contains(ours))
                names << ours;
        }
        return names;
    };
    WindowButtons buttons{side(QStringView(text).left(colon)), side(QStringView(text).mid(colon + 1))};
    // A button named on both sides stays on the left: "close:minimize,close" gives close at the
    // left and minimise at the right.
    for (const QString &name : std::as_const(buttons.left))
        buttons.right.removeAll(name);
    if (!buttons.left.contains(QStringLiteral("close")) && !buttons.right.contains(QStringLiteral("close")))
        buttons.right << QStringLiteral("close");
    return buttons;
}

} // namespace KitRules
