/*
 * Builds the errors of reading a monitor file and words them for the user. Each factory sets the
 * case and just the texts that case needs, and `message` reads the same ones back, so a change to
 * one side has to be matched in the other.
 */
#include "Connectors/WatchFileError.h"

WatchFileError WatchFileError::invalidValue(QString key, QString value, QString reason)
{
    WatchFileError error(Case::invalidValue);
    error.m_key = std::move(key);
    error.m_value = std::move(value);
    error.m_reason = std::move(reason);
    return error;
}

WatchFileError WatchFileError::notReadOnly(QString keyword)
{
    WatchFileError error(Case::notReadOnly);
    error.m_keyword = std::move(keyword);
    return error;
}

WatchFileError WatchFileError::unknownKind(QString kind)
{
    WatchFileError error(Case::unknownKind);
    error.m_kind = std::move(kind);
    return error;
}

WatchFileError WatchFileError::noStatement()
{
    return WatchFileError(Case::noStatement);
}

WatchFileError WatchFileError::tooLarge(QString limit)
{
    WatchFileError error(Case::tooLarge);
    // The limit shares the field that invalidValue uses for its reason. It is put into the
    // sentence as given, so it should already carry its unit.
    error.m_reason = std::move(limit);
    return error;
}

QString WatchFileError::message() const
{
    switch (m_case) {
    case Case::invalidValue:
        return QStringLiteral("Invalid ") + m_key + QStringLiteral(" \"") + m_value + QStringLiteral("\": ")
            + m_reason;
    case Case::notReadOnly:
        return QStringLiteral("Watches only run SELECT, WITH or SHOW; this one starts with ") + m_keyword
            + QStringLiteral(".");
    case Case::unknownKind: {
        // The provider is the kind's text before its first dot.
        const qsizetype dot = m_kind.indexOf(QLatin1Char('.'));
        // "mail.inbox" gives "mail"; a kind without a dot is its own provider. The sentence names
        // both the provider and the full kind.
        const QString provider = dot < 0 ? m_kind : m_kind.left(dot);
        return QStringLiteral("This version of Quenlark has no ") + provider
            + QStringLiteral(" connector, so it cannot run this ") + m_kind
            + QStringLiteral(" monitor. Delete the monitor, or update Quenlark if it was made by a newer version.");
    }
    case Case::noStatement:
        return QStringLiteral("The file has no SQL after its header.");
    case Case::tooLarge:
        return QStringLiteral("The file is larger than ") + m_reason
            + QStringLiteral(", more than any monitor needs, so it was not read.");
    }
    // Reached just for a value outside the listed cases, since each of them returns above.
    return {};
}
