#pragma once
// The "todoist" connector: three monitor kinds over Todoist's REST API, its
// form (a personal API token), the sign-in test, the project picker, the
// facts beside a monitor, and the items of its rows.

#include "REST/ServiceProvider.h"
#include "Services/Todoist/TodoistMonitors.h"

class TodoistProvider final : public ListingServiceProvider<TodoistSession, TodoistError> {
public:
    TodoistProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache *names,
                    NowFunction now = systemNow(), QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const KindTable<TodoistSession> &kinds();

    // The saved "api" setting is never read: the token only ever goes to Todoist's own host.
    TodoistSession session(const SignIn &signIn) const override;
    // The token's person, plan, and a time zone that differs from this computer's.
    ConnectorIdentity identity(const TodoistSession &session) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
};
