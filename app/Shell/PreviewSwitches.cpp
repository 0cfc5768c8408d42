/*
 * Answers questions about one snapshot of environment variables. Nothing here changes state, so
 * the methods can be called in any order. A variable that is set but empty still counts as
 * present, so a switch tested by presence alone is turned on by any value, even "0".
 */
#include "Shell/PreviewSwitches.h"

std::optional<QString> PreviewSwitches::value(const char *name) const
{
    const auto it = environment.constFind(QString::fromLatin1(name));
    if (it == environment.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> PreviewSwitches::onboardingStep() const
{
    // A step number, 1 to 4, after spaces and tabs; an optional sign.
    const auto raw = value("QUENLARK_PREVIEW_ONBOARDING");
    if (!raw)
        return std::nullopt;
    QStringView text(*raw);
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.mid(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Nine digits at most keep the sum below within an int (999999999 fits). Longer text is
    // refused before a digit is read.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int number = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
    }
    if (negative || number < 1 || number > 4)
        return std::nullopt;
    // Printed from the number, not copied from the text, so " +03 " comes back as "3".
    return QString::number(number);
}

bool PreviewSwitches::takesLock() const
{
    // A step that does not parse, such as "7", counts as no welcome preview, and the other two
    // switches then decide.
    return !onboardingStep() && (!has("QUENLARK_SETTINGS_PREVIEW") || has("QUENLARK_HOME"));
}

std::optional<QString> PreviewSwitches::notchAgent() const
{
    static const QStringList kinds{QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("cortex"),
                                   QStringLiteral("cursor"), QStringLiteral("vibe")};
    const auto kind = value("QUENLARK_PREVIEW_NOTCH_AGENT");
    if (!has("QUENLARK_HOME") || !kind || !kinds.contains(*kind))
        return std::nullopt;
    return kind;
}

bool PreviewSwitches::pinsNotchOpen() const
{
    return has("QUENLARK_HOME") && has("QUENLARK_PREVIEW_NOTCH_OPEN");
}

PreviewSwitches::UpdateFlags PreviewSwitches::previewUpdates(bool isProduction) const
{
    const auto updates = value("QUENLARK_PREVIEW_UPDATES");
    if (!isProduction || !updates)
        return {};
    // Only the exact text "shown" picks showing. Every other value, the empty one included, picks
    // checking.
    if (*updates == QStringLiteral("shown"))
        return {false, true};
    return {true, false};
}

bool PreviewSwitches::showsOnboarding(bool completed) const
{
    return !completed && !has("QUENLARK_SETTINGS_PREVIEW");
}
