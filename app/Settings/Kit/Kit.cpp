/*
 * Adapts the plain C++ rules to what QML can pass and read. Strings become enums, negative counts
 * and null names become empty optionals, and structs become variant lists or maps with fixed keys.
 * The decisions stay in KitRules; only the accent colour and the window button layout are fetched
 * here, from the palette and the desktop.
 */
#include "Settings/Kit/Kit.h"

#include "Settings/Kit/KitRules.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QVariantMap>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace {

// Any string other than "prominent", a misspelt one included, gives the standard kind.
KitRules::ButtonKind kindOf(const QString &kind)
{
    return kind == u"prominent" ? KitRules::ButtonKind::prominent : KitRules::ButtonKind::standard;
}

} // namespace

QColor Kit::accent() const
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

// The map keys "bullet" and "text" are the names QML reads, so renaming one breaks its users
// without a compile error.
QVariantList Kit::hintRows(const QString &hint) const
{
    QVariantList rows;
    for (const auto &row : KitRules::hintRows(hint))
        rows.append(QVariantMap{{QStringLiteral("bullet"), row.bullet}, {QStringLiteral("text"), row.text}});
    return rows;
}

bool Kit::usesMonospacedFont(bool monospaced, const QString &placeholder, const QString &text) const
{
    return KitRules::usesMonospacedFont(monospaced, placeholder, text);
}

QString Kit::linkTitle(const QUrl &link) const
{
    const auto host = KitRules::linkHost(link);
    // A link such as mailto: has no host and gives an empty title instead of a bare "Open ".
    return host ? KitRules::linkTitle(*host) : QString();
}

QVariantMap Kit::buttonMetrics(const QString &size) const
{
    // An unknown size name falls through to regular.
    const auto value = KitRules::buttonMetrics(size == u"small"   ? KitRules::ButtonSize::small
                                               : size == u"large" ? KitRules::ButtonSize::large
                                                                  : KitRules::ButtonSize::regular);
    return {{QStringLiteral("height"), value.height},
            {QStringLiteral("padding"), value.padding},
            {QStringLiteral("fontSize"), value.fontSize},
            {QStringLiteral("semibold"), value.semibold}};
}

QColor Kit::buttonFill(const QString &kind, bool hovered, bool pressed) const
{
    return KitRules::buttonFill(kindOf(kind), hovered, pressed);
}

QColor Kit::buttonForeground(const QString &kind, bool destructive, bool hovered) const
{
    return KitRules::buttonForeground(kindOf(kind), destructive, hovered);
}

QColor Kit::iconButtonFill(bool hovered, bool pressed) const
{
    return KitRules::iconButtonFill(hovered, pressed);
}

QColor Kit::iconButtonForeground(bool destructive, bool hovered) const
{
    return KitRules::iconButtonForeground(destructive, hovered);
}

bool Kit::takesHover(bool enabled, bool inside) const
{
    return KitRules::takesHover(enabled, inside);
}

bool Kit::footerShowsMessage(const QString &message) const
{
    return KitRules::footerShowsMessage(message);
}

QString Kit::footerSymbol(bool isError, const QString &symbol) const
{
    return KitRules::footerSymbol(isError, symbol);
}

QString Kit::deletionTitle(const QString &name) const
{
    // Null and empty differ: a null name gives no title, while an empty one that is not null is
    // still put between the quotes.
    return KitRules::deletionTitle(name.isNull() ? std::nullopt : std::optional<QString>(name));
}

QString Kit::countedLabel(const QString &title, qint64 count) const
{
    // Zero is a real count and is shown, as in "Title, 0"; a negative one drops the number.
    return KitRules::countedLabel(title, count < 0 ? std::nullopt : std::optional<qint64>(count));
}

QVariantMap Kit::windowButtons() const
{
    // GNOME's layout, read once on GNOME (its schema may be installed under
    // other desktops too, where it says nothing); elsewhere the usual one.
    static const KitRules::WindowButtons buttons = [] {
        QString layout;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        // XDG_CURRENT_DESKTOP can hold a list such as "ubuntu:GNOME", so the name is searched for
        // within it.
        if (!program.isEmpty() && desktop.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) {
            QProcess process;
            process.start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.wm.preferences"),
                                    QStringLiteral("button-layout")});
            // The first call can block its thread here for up to a second. On a timeout, crash or
            // nonzero exit the layout stays empty, and windowButtons gives its usual order. That
            // result too is kept until the process ends.
            if (process.waitForFinished(1000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
                layout = QString::fromUtf8(process.readAllStandardOutput());
        }
        return KitRules::windowButtons(layout);
    }();
    return {{QStringLiteral("left"), buttons.left}, {QStringLiteral("right"), buttons.right}};
}

#include "moc_Kit.cpp"
