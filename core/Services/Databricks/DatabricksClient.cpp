/*
 * Checks a pasted workspace address, words the connector's errors, and makes the client its
 * requests go through. An address passes DatabricksWorkspace::parse first, and the bare host it
 * yields becomes the client's https base. After a reply, notData looks at the start of the body
 * for markup, while failure turns a failed status and its error document into one DatabricksError.
 * The sentence for that error comes from the table in rows, whose entries read the fields the
 * error's factory filled in. The retry time and the SQL state share one field, so its meaning
 * depends on the error's kind.
 */
#include "Services/Databricks/DatabricksClient.h"

#include "REST/Paging.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the workspace address

DatabricksWorkspace DatabricksWorkspace::parse(const std::optional<QString> &given)
{
    QString text = Text::trimmedWhitespaceAndNewlines(given.value_or(QString())).toLower();
    if (text.isEmpty())
        throw DatabricksError::invalid(u"Paste the workspace URL, like "_s + DatabricksNames::exampleWorkspace()
                                       + u"."_s);
    // A plain http address is refused rather than upgraded, since the base built from the host
    // always uses https.
    if (text.startsWith(u"http://"_s))
        throw DatabricksError::invalid(u"Use https: the token is only ever sent over an encrypted connection."_s);
    if (text.startsWith(u"https://"_s))
        text = text.mid(8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#') {
            text.truncate(i);
            break;
        }
    }
    // The host must begin and end with a letter or digit, with an optional port of one to five
    // digits. An "@" fails the pattern, so an address with a user name is refused, and the
    // separate dot test turns away a bare name such as "localhost".
    static const QRegularExpression pattern(u"^[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?$"_s);
    if (!pattern.match(text).hasMatch() || !text.contains(u'.'))
        throw DatabricksError::invalid(u"Enter the workspace URL, like "_s + DatabricksNames::exampleWorkspace()
                                       + u"."_s);
    return DatabricksWorkspace{text};
}

// ---------------------------------------------------------------- the error

DatabricksError DatabricksError::withHint(const QString &hint) const
{
    // Works on a copy, so the error it is called on stays as it was. Other kinds, and an error
    // that already has a hint, come back unchanged.
    DatabricksError e = *this;
    if (e.m_kind == Kind::notAllowed && !e.m_hint)
        e.m_hint = hint;
    return e;
}

const DatabricksError::Rows &DatabricksError::rows()
{
    // Built once, on the first call, and returned by reference. The functions in it run per error,
    // so a sentence reflects that error's own fields.
    static const Rows table{
        noConnectorRow(),
        invalidRow(),
        unknownKindRow(),
        {Kind::notAllowed, CheckErrorCategory::permission,
         [](const DatabricksError &e) -> QString {
             return (e.m_said ? u"Signed in, but not allowed: "_s + *e.m_said : u"Signed in, but not allowed."_s)
                    + (e.m_hint ? u" "_s + *e.m_hint : QString());
         }},
        {Kind::notFound, CheckErrorCategory::notFound, textSentence},
        {Kind::throttled, CheckErrorCategory::rateLimited,
         [](const DatabricksError &e) -> QString {
             // The header's text is shown as it came: "12" ends the sentence with "(retry after
             // 12).", and no header ends it with a plain full stop.
             return u"Databricks is busy; try again in a moment"_s
                    + (e.m_extra ? u" (retry after "_s + *e.m_extra + u")."_s : u"."_s);
         }},
        refusedRow(),
        {Kind::sql, CheckErrorCategory::query,
         [](const DatabricksError &e) -> QString {
             return e.m_text + (e.m_extra ? u" (SQLSTATE "_s + *e.m_extra + u")"_s : QString());
         }},
        {Kind::statementEnded, CheckErrorCategory::other,
         [](const DatabricksError &e) -> QString {
             return u"The statement was "_s + e.m_text + u" before it gave a result."_s;
         }},
        {Kind::malformed, CheckErrorCategory::server,
         [](const DatabricksError &e) -> QString {
             return u"Unexpected answer from Databricks: "_s + e.m_text + u"."_s;
         }},
        {Kind::server, std::nullopt,
         [](const DatabricksError &e) -> QString {
             // This row has no category because checkCategory works it out from the status. A 500
             // with the message "boom" reads "Databricks answered HTTP 500: boom"; without a
             // message it ends in a full stop.
             return u"Databricks answered HTTP "_s + QString::number(e.m_status)
                    + (e.m_said ? u": "_s + *e.m_said : u"."_s);
         }},
        {Kind::tokenRefused, CheckErrorCategory::auth,
         [](const DatabricksError &) -> QString {
             return u"Databricks refused the token: it is wrong, expired, revoked, or was unused for 90 days and "_s
                    u"revoked. Create a new one: Settings \u203A Developer \u203A Access tokens."_s;
         }},
        {Kind::otherWorkspace, CheckErrorCategory::auth,
         [](const DatabricksError &) -> QString {
             return u"This token was created in another Databricks workspace. Open the workspace at this URL, then "_s
                    u"create the token there: Settings \u203A Developer \u203A Access tokens."_s;
         }},
        {Kind::tokensDisabled, CheckErrorCategory::auth,
         [](const DatabricksError &) -> QString {
             return u"Personal access tokens are turned off in this workspace, or you are not allowed to use them. "_s
                    u"Ask a workspace admin (Settings \u203A Advanced \u203A Personal Access Tokens)."_s;
         }},
        {Kind::notWorkspace, CheckErrorCategory::configuration,
         [](const DatabricksError &) -> QString {
             return u"This does not look like a Databricks workspace URL. Paste the address you open Databricks at, "_s
                    u"for example "_s
                    + DatabricksNames::exampleWorkspace() + u"."_s;
         }},
        {Kind::redirected, CheckErrorCategory::server,
         [](const DatabricksError &) -> QString {
             return u"The workspace answered with a redirect; paste the final workspace URL."_s;
         }},
        {Kind::timedOut, CheckErrorCategory::timeout,
         [](const DatabricksError &) -> QString {
             return u"The statement did not finish in time and was cancelled; the warehouse may still be starting."_s;
         }},
    };
    return table;
}

std::optional<DatabricksErrorBody> DatabricksErrorBody::read(QByteArrayView body)
{
    // The two members are judged differently: an error code of an unexpected type is ignored, but
    // a message of the wrong type rejects the document. A whole number is kept as its text, so 403
    // becomes "403", while 4.5 and 1e3 are dropped.
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return std::nullopt;
    DatabricksErrorBody read;
    if (const JSONValue *code = root->member(u"error_code")) {
        if (code->isString())
            read.errorCode = code->stringValue();
        else if (code->isNumber() && !code->numberValue().contains(u'.') && !code->numberValue().contains(u'e')
                 && !code->numberValue().contains(u'E'))
            read.errorCode = code->numberValue();
    }
    if (const JSONValue *message = root->member(u"message"); message && !message->isNull()) {
        if (!message->isString())
            return std::nullopt; // a message of the wrong type: no error document
        read.message = message->stringValue();
    }
    if (!read.errorCode && !read.message)
        return std::nullopt;
    return read;
}

std::optional<QString> DatabricksError::message(QByteArrayView body)
{
    if (const auto read = DatabricksErrorBody::read(body))
        return read->message;
    return std::nullopt;
}

std::optional<RESTError<DatabricksError>> DatabricksError::notData(const HTTPReply &reply)
{
    // The first 64 bytes are enough to tell, and a large body is not decoded for it. JSON cannot
    // begin with "<", so a data reply is not mistaken for a page.
    const QString start = Text::trimmedWhitespaceAndNewlines(QString::fromUtf8(reply.body.left(64)));
    if (start.startsWith(u'<'))
        return RESTError<DatabricksError>(notWorkspace());
    return std::nullopt;
}

RESTError<DatabricksError> DatabricksError::failure(const HTTPReply &reply, const HTTPFetchError &,
                                                    const std::optional<QString> &said,
                                                    const std::optional<QString> &about, const RESTRedactor &)
{
    // The tests run from the specific to the general, and a status none of them takes ends as a
    // server error. The body is read up front because 404 and 503 depend on whether it is a
    // Databricks error document.
    const int status = reply.status;
    const std::optional<DatabricksErrorBody> body = DatabricksErrorBody::read(reply.body);
    if (status >= 300 && status <= 399)
        return redirected();
    if (status == 401)
        return tokenRefused();
    if (status == 403) {
        if (!said)
            return notAllowed(std::nullopt, std::nullopt);
        // One status covers several causes, so the wording of the message decides, in any letter
        // case. Both "invalid access" prefixes are tested before the looser search for "token"
        // with a word for disabled; a message matching none of them is kept in the not-allowed
        // error.
        const QString lower = said->toLower();
        if (lower.startsWith(u"invalid access token"_s))
            return tokenRefused();
        if (lower.startsWith(u"invalid access to org"_s))
            return otherWorkspace();
        if (lower.contains(u"token"_s)
            && (lower.contains(u"disabled"_s) || lower.contains(u"not enabled"_s) || lower.contains(u"turned off"_s)
                || lower.contains(u"not allowed to use"_s)))
            return tokensDisabled();
        return notAllowed(said, std::nullopt);
    }
    if (status == 404) {
        // A 404 without an error document suggests that the host is not a workspace; with one, the
        // workspace answered and the item itself is missing.
        if (!body)
            return notWorkspace();
        return notFound(about ? u"Not found, or not visible to this token: "_s + *about + u"."_s
                              : u"Not found, or not visible to this token."_s);
    }
    if (status == 429)
        return throttled(reply.header(u"retry-after"));
    if (status == 503) {
        // A body with another code, or with a message but no code, is reported as a server error
        // instead of as throttling.
        if (!body || body->errorCode == u"TEMPORARILY_UNAVAILABLE"_s
            || body->errorCode == u"WORKSPACE_TEMPORARILY_UNAVAILABLE"_s)
            return throttled(reply.header(u"retry-after"));
        return server(503, said);
    }
    if (status == 400)
        return refused(said.value_or(u"the request is not valid."_s));
    return server(status, said);
}

// ---------------------------------------------------------------- the client

DatabricksClient DatabricksAPI::client(const DatabricksWorkspace &workspace, const QString &token,
                                       std::shared_ptr<HTTPFetching> http)
{
    // The token is passed twice: in the header that signs requests, and in the client's list of
    // secrets.
    return DatabricksClient(workspace.base(), {{u"Authorization"_s, u"Bearer "_s + token}}, {token}, std::move(http));
}

QString DatabricksAPI::workspaceKey(const DatabricksClient &client)
{
    return client.base().toString().mid(8);
}
