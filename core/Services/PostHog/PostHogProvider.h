#pragma once
// The "posthog" connector: HogQL queries, a saved insight against a limit
// and new error tracking issues of one PostHog project (cloud or
// self-hosted) over a personal API key; its form, the sign-in test with the
// key's scopes, the facts beside a monitor, the insight picker and the items
// of its rows.

#include "Connectors/NameCache.h"
#include "REST/ServiceProvider.h"
#include "Services/PostHog/PostHogMonitors.h"

#include <memory>

class PostHogProvider final : public ListingServiceProvider<PostHogClient, PostHogError> {
public:
    PostHogProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                    NowFunction now = systemNow());

    static const KindTable<PostHogClient> &kinds();
    // The personal and project API keys' prefixes.
    static QString personalKeyPrefix();
    static QString projectKeyPrefix();

    // "posthog-<project>" when the form's address reads; else "posthog".
    QString suggestedName(const FormValues &values) const override;

    // The address is read again at every sign-in, so one edited by hand to
    // plain http elsewhere never receives the key.
    PostHogClient session(const SignIn &signIn) const override;
    // The project, the key's user, and the read scopes it lacks.
    ConnectorIdentity identity(const PostHogClient &client) const override;
    // Remembers the name of a crossed insight.
    void afterRun(QueryAnswer &answer, const PostHogClient &client, const QString &connector) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};

namespace PostHogItems {
struct Frame {
    std::optional<QString> filename;
    std::optional<QString> function;
    std::optional<qint64> lineno;
};
struct Exception {
    std::optional<QString> type;
    std::optional<QString> value;
    std::optional<QList<Frame>> frames; // absent when the stack trace or its frames are
};
struct EventProperties {
    std::optional<QString> currentURL;
    std::optional<QList<Exception>> exceptions;
    // Nothing unless the text is a JSON object.
    static std::optional<EventProperties> read(const QString &text);
};

std::optional<ItemDetail> crossing(const SavedFields &row);
std::optional<ItemDetail> exception(const SavedFields &row);
ItemDetail crossing(const QString &shortID, const SavedFields &row, const PostHogClient &client);
ItemDetail exception(const QString &issueID, const SavedFields &row, const PostHogClient &client);
// The live items of the kind table, its row's id checked first.
using SignIn = std::function<PostHogClient()>;
ItemDetail crossing(const SavedFields &row, const SignIn &signIn);
ItemDetail exception(const SavedFields &row, const SignIn &signIn);
std::pair<std::optional<QString>, ItemDetail::Tone> state(const std::optional<QString> &status);
QString title(const std::optional<QString> &name, const std::optional<QString> &description);
QStringList counts(const std::optional<QString> &occurrences, const std::optional<QString> &users);
std::optional<QString> stack(const QList<Exception> &exceptions);
std::optional<QString> table(const PostHogInsightThreshold::Series &series);
} // namespace PostHogItems
