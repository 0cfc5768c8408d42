/*
 * Builds the web layer's errors and derives their wording and category from the kind. Each factory
 * fills only the fields its kind uses, and several kinds share a field: the address slot holds the
 * provider for noConnector, and the number slot holds either a size limit or an HTTP status.
 * message and checkCategory therefore have to switch on the kind before reading a field.
 */
#include "Support/WebError.h"


using namespace Qt::StringLiterals;

// The optional name decides the wording later: with a name the message lists what is available,
// without one it asks the user to add a connector.
WebError WebError::noConnector(QString provider, std::optional<QString> name, QStringList available)
{
    WebError e(Kind::noConnector);
    e.m_address = std::move(provider);
    e.m_optional = std::move(name);
    e.m_available = std::move(available);
    return e;
}

// The message is shown exactly as given, so the caller supplies the whole sentence with its full
// stop.
WebError WebError::invalid(QString message)
{
    WebError e(Kind::invalid);
    e.m_text = std::move(message);
    return e;
}

WebError WebError::refused(QString address)
{
    WebError e(Kind::refused);
    e.m_address = std::move(address);
    return e;
}

WebError WebError::forbidden(QString address)
{
    WebError e(Kind::forbidden);
    e.m_address = std::move(address);
    return e;
}

WebError WebError::notFound(QString address)
{
    WebError e(Kind::notFound);
    e.m_address = std::move(address);
    return e;
}

// Pass no target when the redirect's destination is not known; the message then says only that a
// redirect was answered.
WebError WebError::moved(QString address, std::optional<QString> to)
{
    WebError e(Kind::moved);
    e.m_address = std::move(address);
    e.m_optional = std::move(to);
    return e;
}

// The limit is in bytes; message turns it into megabytes.
WebError WebError::tooLarge(QString address, qint64 limit)
{
    WebError e(Kind::tooLarge);
    e.m_address = std::move(address);
    e.m_number = limit;
    return e;
}

// The detail is placed between "address: " and a full stop, so it should come without its own.
WebError WebError::unreadable(QString address, QString detail)
{
    WebError e(Kind::unreadable);
    e.m_address = std::move(address);
    e.m_text = std::move(detail);
    return e;
}

// Carries the bare code for answers without a kind of their own; checkCategory classifies it by
// that code.
WebError WebError::status(QString address, int status)
{
    WebError e(Kind::status);
    e.m_address = std::move(address);
    e.m_number = status;
    return e;
}

WebError WebError::unknownKind(QString kind)
{
    WebError e(Kind::unknownKind);
    e.m_text = std::move(kind);
    return e;
}

QString WebError::message() const
{
    switch (m_kind) {
    case Kind::noConnector:
        if (m_optional) {
            // An empty list would leave nothing after "Available:", so it reads "none".
            const QString names = m_available.isEmpty() ? u"none"_s : m_available.join(u", ");
            return u"No "_s + m_address + u" connector named \""_s + *m_optional + u"\". Available: "_s + names
                + u'.';
        }
        return u"No "_s + m_address + u" connector yet. Add one in Settings › Connectors."_s;
    case Kind::invalid:
        return m_text;
    case Kind::refused:
        return m_address + u" refused the credentials (HTTP 401). Check the connector's key or password, or add one."_s;
    case Kind::forbidden:
        return m_address
            + u" answered HTTP 403: the key may lack a permission, or the site blocks this kind of request."_s;
    case Kind::notFound:
        return u"Nothing at "_s + m_address + u" (HTTP 404)."_s;
    case Kind::moved:
        if (m_optional)
            return m_address + u" moved to "_s + *m_optional + u". Use that address; redirects are not followed."_s;
        return m_address + u" answered with a redirect, which is not followed."_s;
    case Kind::tooLarge:
        // Integer division by 1048576 drops any remainder: a limit of 5242880 bytes reads as 5 MB.
        return m_address + u" answered more than "_s + QString::number(m_number / 1048576)
            + u" MB, so it was not read. Watch a smaller address."_s;
    case Kind::unreadable:
        return m_address + u": "_s + m_text + u'.';
    case Kind::status:
        return m_address + u" answered HTTP "_s + QString::number(m_number) + u'.';
    case Kind::unknownKind:
        return m_text + u" is not a monitor type this version runs."_s;
    }
    // Reached only if the kind holds a value outside the enum; the switch returns for each named
    // kind.
    return m_text;
}

CheckErrorCategory WebError::checkCategory() const
{
    switch (m_kind) {
    case Kind::noConnector:
    case Kind::invalid:
    // A redirect counts as configuration because it is not followed: the user has to enter the new
    // address.
    case Kind::moved:
    case Kind::unknownKind:
        return CheckErrorCategory::configuration;
    case Kind::refused:
        return CheckErrorCategory::auth;
    case Kind::forbidden:
        return CheckErrorCategory::permission;
    case Kind::notFound:
        return CheckErrorCategory::notFound;
    case Kind::tooLarge:
    case Kind::unreadable:
        return CheckErrorCategory::query;
    case Kind::status:
        // The number was stored from an int by the status factory, so narrowing it back loses
        // nothing.
        return checkCategoryOfHTTPStatus(int(m_number));
    }
    return CheckErrorCategory::other;
}

bool WebError::operator==(const WebError &other) const
{
    // Fields a kind does not use keep their defaults, so comparing all of them is right for every
    // kind.
    return m_kind == other.m_kind && m_address == other.m_address && m_text == other.m_text
        && m_optional == other.m_optional && m_available == other.m_available && m_number == other.m_number;
}
