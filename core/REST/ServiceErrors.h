#pragma once
// A hosted service's error as a table: one row per case, {case, check-log
// category, sentence}. The kit writes the rest once: the factories of the
// cases every service has, message() and checkCategory() read from the
// table, the sentences those cases share, and the usual reading of a failed
// reply (401 the token refused, 403 not allowed, 404 and 410 not found, 400
// the service's refusal, 429 the transport's rate limit), which a service
// overrides only for the statuses it reads otherwise. A service keeps its
// enumeration, its rows, the payload and factories of its own cases, and its
// failure hook for what differs:
//
//     enum class RenderErrorKind { noConnector, invalid, refused, keyRefused, ... };
//     class RenderError : public ServiceErrorTable<RenderError, RenderErrorKind> {
//     public:
//         static constexpr Kind tokenCase = Kind::keyRefused;  // what a 401 is
//         static const Rows &rows();                           // the table, in the .cpp
//         static RenderError keyRefused() { return of(Kind::keyRefused); }
//         ...
//     private:
//         friend ServiceErrorTable;
//         using ServiceErrorTable::ServiceErrorTable;
//     };

#include "REST/ServiceKit.h"

#include <QtCore/QList>

template <typename E, typename Kind>
class ServiceErrorTable : public ServiceError<Kind> {
public:
    using Sentence = QString (*)(const E &error);
    // One case: its check-log category (none: the category of the failed
    // request the case carries) and its sentence.
    struct Row {
        Kind kind;
        std::optional<CheckErrorCategory> category;
        Sentence sentence;
    };
    using Rows = QList<Row>;

    QString message() const override
    {
        const Row *found = row();
        return found ? found->sentence(self()) : QString();
    }
    CheckErrorCategory checkCategory() const override
    {
        const Row *found = row();
        if (!found)
            return CheckErrorCategory::other;
        return found->category ? *found->category : this->fetchCategory();
    }

    // ---- the cases every service has (each used only where its
    // enumeration holds the case)
    static E noConnector(std::optional<QString> name, QStringList available = {})
    {
        E e(Kind::noConnector);
        e.m_name = std::move(name);
        e.m_available = std::move(available);
        return e;
    }
    static E invalid(QString sentence) { return of(Kind::invalid, std::move(sentence)); }
    static E refused(QString text) { return of(Kind::refused, std::move(text)); }
    static E unknownKind(QString kind) { return of(Kind::unknownKind, std::move(kind)); }
    // What a request was for ("Deploys of web"), how it failed, and what the
    // service said of it, if anything.
    static E failed(QString about, HTTPFetchError fetch, std::optional<QString> said = std::nullopt)
    {
        E e(Kind::failed, std::move(about));
        e.m_fetch = std::move(fetch);
        e.m_said = std::move(said);
        return e;
    }

    // ---- the rows of those cases, and the sentences they share
    static Row noConnectorRow() { return {Kind::noConnector, CheckErrorCategory::configuration, noConnectorSentence}; }
    static Row invalidRow() { return {Kind::invalid, CheckErrorCategory::configuration, textSentence}; }
    static Row refusedRow() { return {Kind::refused, CheckErrorCategory::query, refusedSentence}; }
    static Row unknownKindRow() { return {Kind::unknownKind, CheckErrorCategory::configuration, unknownKindSentence}; }
    static Row failedRow() { return {Kind::failed, std::nullopt, failedSentence}; }

    // The case's text as it is.
    static QString textSentence(const E &e) { return e.m_text; }
    // ServiceSentences::noConnector.
    static QString noConnectorSentence(const E &e)
    {
        return ServiceSentences::noConnector(E::service(), e.m_name, e.m_available);
    }
    // "<Service> refused the request: <text>"
    static QString refusedSentence(const E &e) { return E::service() + QStringLiteral(" refused the request: ") + e.m_text; }
    // ServiceSentences::failed: "<about>: <the transport's sentence>", and what
    // the service said.
    static QString failedSentence(const E &e) { return ServiceSentences::failed(E::service(), e.m_text, e.m_fetch, e.m_said); }
    // ServiceSentences::unknownKind.
    static QString unknownKindSentence(const E &e) { return ServiceSentences::unknownKind(E::service(), e.m_text); }
    // The other two ways services word a missing connector: "No <Service>
    // connector is named <name>." (else "No <Service> connector yet. Add one
    // in Connectors."), and the same with ". Available: a, b." (else "… Add
    // one in Settings › Connectors.").
    static QString namedNoConnectorSentence(const E &e)
    {
        if (e.m_name)
            return QStringLiteral("No ") + E::service() + QStringLiteral(" connector is named ") + *e.m_name + u'.';
        return QStringLiteral("No ") + E::service() + QStringLiteral(" connector yet. Add one in Connectors.");
    }
    static QString listedNoConnectorSentence(const E &e)
    {
        if (!e.m_name)
            return QStringLiteral("No ") + E::service() + QStringLiteral(" connector yet. Add one in Settings \u203A Connectors.");
        return QStringLiteral("No ") + E::service() + QStringLiteral(" connector is named ") + *e.m_name
               + QStringLiteral(". Available: ")
               + (e.m_available.isEmpty() ? QStringLiteral("none") : e.m_available.join(QStringLiteral(", "))) + u'.';
    }
    // "This version does not know the monitor type <kind>."
    static QString unknownTypeSentence(const E &e)
    {
        return QStringLiteral("This version does not know the monitor type ") + e.m_text + u'.';
    }

    // The category of a service's answer by its HTTP status alone.
    static CheckErrorCategory statusCategory(int status)
    {
        if (status == 401)
            return CheckErrorCategory::auth;
        if (status == 403)
            return CheckErrorCategory::permission;
        if (status == 404)
            return CheckErrorCategory::notFound;
        if (status == 408 || status == 504)
            return CheckErrorCategory::timeout;
        if (status == 429)
            return CheckErrorCategory::rateLimited;
        return status >= 500 ? CheckErrorCategory::server : CheckErrorCategory::other;
    }

    // The usual reading of a failed reply (see the top of this file); a
    // service's failure hook calls it for every status it reads the same way.
    static RESTError<E> usualFailure(const HTTPReply &reply, const HTTPFetchError &classified,
                                     const std::optional<QString> &said, const std::optional<QString> &about)
    {
        switch (classified.kind()) {
        case HTTPFetchError::Kind::unauthorized:
            if constexpr (requires { E::tokenCase; })
                return of(E::tokenCase);
            return classified;
        case HTTPFetchError::Kind::forbidden:
            if constexpr (requires { E::notAllowed(about, said); })
                return E::notAllowed(about, said);
            return classified;
        case HTTPFetchError::Kind::notFound:
            return notFound(classified, about);
        case HTTPFetchError::Kind::status:
            if (reply.status == 400) {
                if constexpr (requires { Kind::refused; })
                    return E::refused(said ? *said : QStringLiteral("the request is not valid."));
            }
            if (reply.status == 410)
                return notFound(HTTPFetchError::notFound(), about);
            return classified;
        default:
            return classified;
        }
    }

protected:
    explicit ServiceErrorTable(Kind kind, QString text = {}) : ServiceError<Kind>(kind, std::move(text)) {}

    // A case with its text (or none).
    static E of(Kind kind, QString text = {}) { return E(kind, std::move(text)); }

private:
    const E &self() const { return static_cast<const E &>(*this); }
    const Row *row() const
    {
        for (const Row &each : E::rows()) {
            if (each.kind == this->m_kind)
                return &each;
        }
        return nullptr;
    }
    static RESTError<E> notFound(const HTTPFetchError &error, const std::optional<QString> &about)
    {
        if constexpr (requires { Kind::failed; }) {
            if (about)
                return E::failed(*about, error);
        }
        return error;
    }
};
