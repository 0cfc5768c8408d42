/*
 * Maps error categories to and from their names, chooses one for an HTTP status, and turns
 * exceptions into sentences. The name table is the single source for both directions.
 */
#include "Support/Errors.h"

#include <array>

namespace {
// Indexed by the enum's value, so the names must stay in the order of CheckErrorCategory.
constexpr std::array<const char *, 10> kCategoryNames = {
    "auth", "permission", "notFound", "rateLimited", "timeout",
    "network", "query", "configuration", "server", "other",
};
}

QString checkErrorCategoryName(CheckErrorCategory category)
{
    return QString::fromLatin1(kCategoryNames[static_cast<size_t>(category)]);
}

std::optional<CheckErrorCategory> checkErrorCategoryNamed(const QString &name)
{
    for (size_t i = 0; i < kCategoryNames.size(); ++i) {
        if (name == QLatin1String(kCategoryNames[i]))
            return static_cast<CheckErrorCategory>(i);
    }
    return std::nullopt;
}

const char *QuenlarkError::what() const noexcept
{
    // This function is noexcept, so an exception from building the text must not leave it. The
    // bytes are kept in the error because the returned pointer has to outlive the call.
    try {
        if (m_what.isEmpty())
            m_what = message().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "Quenlark error";
    }
}

QString errorMessage(const std::exception &error)
{
    if (auto *own = dynamic_cast<const QuenlarkError *>(&error))
        return own->message();
    return QStringLiteral("Something went wrong: %1").arg(QString::fromUtf8(error.what()));
}

CheckErrorCategory checkCategoryOfHTTPStatus(int code)
{
    switch (code) {
    case 401:
        return CheckErrorCategory::auth;
    case 403:
        return CheckErrorCategory::permission;
    case 404:
        return CheckErrorCategory::notFound;
    case 408:
    case 504:
        return CheckErrorCategory::timeout;
    case 429:
        return CheckErrorCategory::rateLimited;
    default:
        // 504 was taken above as a time-out, so 503 is a server error and 418 is other.
        return code >= 500 ? CheckErrorCategory::server : CheckErrorCategory::other;
    }
}
