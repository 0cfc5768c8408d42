#pragma once
// A small service error type for the REST client's own tests: it names the
// service "Acme", reads snake_case names, and records what its failure hook
// was given so tests see exactly what the client handed it.

#include "REST/RESTClient.h"

#include <QtCore/QMap>

class AcmeError : public ProviderError {
public:
    enum class Kind { invalid, refused };

    static AcmeError invalid(QString message) { return AcmeError(Kind::invalid, std::move(message)); }
    static AcmeError refused(QString reason, std::optional<QString> about, HTTPHeaders headers)
    {
        AcmeError e(Kind::refused, std::move(reason));
        e.about = std::move(about);
        e.headers = std::move(headers);
        return e;
    }

    Kind kind;
    QString text;
    std::optional<QString> about;
    HTTPHeaders headers; // the reply's headers as the hook saw them

    QString message() const override { return kind == Kind::invalid ? text : QStringLiteral("Acme refused: ") + text; }
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::query; }

    static QString service() { return QStringLiteral("Acme"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::convertFromSnakeCase; }
    // A 400 becomes the service's refusal carrying what it said (or "-"
    // when it said nothing); every other failure stays the shared error.
    static RESTError<AcmeError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                        const std::optional<QString> &said, const std::optional<QString> &about,
                                        const RESTRedactor &)
    {
        if (reply.status == 400)
            return refused(said.value_or(QStringLiteral("-")), about, reply.headers);
        return classified;
    }

private:
    AcmeError(Kind kind, QString text) : kind(kind), text(std::move(text)) {}
};

using AcmeClient = RESTClient<AcmeError>;

// One record of Acme's answers: {"item_id": ..., "display_name": ...}.
struct AcmeItem {
    QString itemId;
    std::optional<QString> displayName;

    static AcmeItem decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, QStringView(u"an object"));
        return {r.member(u"itemId").string(), r.member(u"displayName").optionalString()};
    }
    bool operator==(const AcmeItem &) const = default;
};
