#include "Support/Redaction.h"

#include <QtCore/QSet>
#include <QtCore/QStringView>

#include <vector>

namespace Redaction {

QString redacted(const QString &text, const QString &secret)
{
    if (secret.isEmpty() || text.isEmpty())
        return text;
    if (secret.size() < shortestRun) {
        QString out = text;
        return out.replace(secret, mark());
    }
    // Every window of shortestRun characters the secret holds; a run of the
    // secret in the text is a chain of overlapping such windows, so marking
    // each matching window covers the whole run. One pass over each text.
    QSet<QStringView> windows;
    windows.reserve(secret.size() - shortestRun + 1);
    for (qsizetype i = 0; i + shortestRun <= secret.size(); ++i)
        windows.insert(QStringView(secret).mid(i, shortestRun));
    std::vector<bool> hidden(size_t(text.size()), false);
    bool any = false;
    for (qsizetype i = 0; i + shortestRun <= text.size(); ++i) {
        if (windows.contains(QStringView(text).mid(i, shortestRun))) {
            std::fill(hidden.begin() + i, hidden.begin() + i + shortestRun, true);
            any = true;
        }
    }
    if (!any)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!hidden[size_t(i)]) {
            out += text[i++];
            continue;
        }
        out += mark();
        while (i < text.size() && hidden[size_t(i)])
            ++i;
    }
    return out;
}

} // namespace Redaction
