#pragma once
// The one base of every error the core throws. Its message() is the full
// sentence a person reads; it never contains a secret.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <concepts>
#include <exception>
#include <optional>

// The check log's categories of a failed check, in their stored order.
enum class CheckErrorCategory {
    auth,
    permission,
    notFound,
    rateLimited,
    timeout,
    network,
    query,
    configuration,
    server,
    other,
};

// The check-log category of an HTTP status: 401 auth, 403 permission, 404 not
// found, 408 and 504 time-out, 429 rate limit, other 5xx server, else other.
CheckErrorCategory checkCategoryOfHTTPStatus(int status);

QString checkErrorCategoryName(CheckErrorCategory category);
std::optional<CheckErrorCategory> checkErrorCategoryNamed(const QString &name);

class QuenlarkError : public std::exception {
public:
    ~QuenlarkError() override = default;

    // The whole user-facing sentence.
    virtual QString message() const = 0;
    // The category the check log records a failed check under.
    virtual CheckErrorCategory checkCategory() const { return CheckErrorCategory::other; }
    // True when a service asked for fewer requests; the scheduler backs off.
    virtual bool isThrottle() const { return false; }
    // Whether the failure is about the monitor file's text (so a check points
    // at the query's line), rather than what running it met.
    virtual bool concernsQueryText() const { return checkCategory() == CheckErrorCategory::query; }

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A plain error carrying its sentence and category, for places that need no
// error type of their own.
class MessageError : public QuenlarkError {
public:
    explicit MessageError(QString message, CheckErrorCategory category = CheckErrorCategory::other,
                          bool throttle = false)
        : m_message(std::move(message)), m_category(category), m_throttle(throttle) {}
    QString message() const override { return m_message; }
    CheckErrorCategory checkCategory() const override { return m_category; }
    bool isThrottle() const override { return m_throttle; }

private:
    QString m_message;
    CheckErrorCategory m_category;
    bool m_throttle;
};

// The sentence of any exception: a QuenlarkError's message, else a generic one.
QString errorMessage(const std::exception &error);

// The base of every provider's own error type. Each such type also offers
//     static E invalid(QString message);
// so that parsers shared by several providers fail with the provider's own
// error: they are written against ProviderErrorType, or take an
// InvalidThrower made with throwInvalid<E>.
class ProviderError : public QuenlarkError {
public:
    using InvalidThrower = void (*)(const QString &message);
};

template <typename E>
concept ProviderErrorType = std::derived_from<E, ProviderError> && requires(QString message) {
    { E::invalid(message) } -> std::convertible_to<E>;
};

template <ProviderErrorType E>
[[noreturn]] void throwInvalid(const QString &message)
{
    throw E::invalid(message);
}
