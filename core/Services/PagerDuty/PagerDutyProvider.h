#pragma once
// The "pagerduty" connector: six monitor kinds (incidents assigned to you,
// on services or teams, their status changes, long acknowledgements, your
// on-call shifts now and soon) over a user API token on the US or EU region,
// its memory of tested accounts, regions and signed-in users, the facts
// beside a monitor, the pickers, and the items of its rows (read-only: the
// connector never changes anything at PagerDuty).

#include "REST/ServiceProvider.h"
#include "Services/PagerDuty/PagerDutyMonitors.h"

#include <QtCore/QTimeZone>

#include <memory>
#include <mutex>

struct PagerDutyAccount {
    PagerDutyRegion region = PagerDutyRegion::us;
    std::optional<QString> web;
    bool operator==(const PagerDutyAccount &) const = default;
};

// What one provider (and its copies) learns of the accounts behind tokens,
// keyed by the token's SHA-256 digest; tokens themselves are never kept.
class PagerDutyMemory {
public:
    static QString digest(const QString &token);

    std::optional<PagerDutyAccount> tested(const QString &token) const;
    void rememberTested(const PagerDutyAccount &account, const QString &token);

    std::optional<PagerDutyUser> user(const QString &digest, const QDateTime &now) const;
    void setUser(const QString &digest, const PagerDutyUser &user, const QDateTime &read);

    std::optional<PagerDutyRegion> region(const QString &digest) const;
    void setRegion(const QString &digest, PagerDutyRegion region);

private:
    mutable std::mutex m_lock;
    QHash<QString, PagerDutyAccount> m_accounts;
    QHash<QString, std::pair<PagerDutyUser, QDateTime>> m_users;
    QHash<QString, PagerDutyRegion> m_regions;
};

// A signed-in connector: the token's client on its region, the place its
// names are remembered under (the account's web address, else the
// connector's name), and the signed-in user, read on first need only.
class PagerDutySession {
public:
    PagerDutySession(QString key, QString place, PagerDutyRegion region, PagerDutyClient client,
                     std::shared_ptr<PagerDutyMemory> memory, NowFunction now);

    // The token's digest, the key of what the memory keeps for it.
    QString key;
    QString place;
    PagerDutyRegion region;
    PagerDutyClient client;

    // Who the token is and what the plan offers: remembered for ten
    // minutes per token, else read (the user, then the abilities), once
    // for the session and its copies.
    PagerDutyUser user() const;

private:
    std::shared_ptr<PagerDutyMemory> m_memory;
    NowFunction m_now;
    std::shared_ptr<std::optional<PagerDutyUser>> m_user;
};

class PagerDutyProvider final : public ListingServiceProvider<PagerDutySession, PagerDutyError> {
public:
    PagerDutyProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                      std::shared_ptr<PagerDutyMemory> memory = std::make_shared<PagerDutyMemory>(),
                      NowFunction now = systemNow(), QTimeZone timeZone = QTimeZone::systemTimeZone());

    static const KindTable<PagerDutySession> &kinds();
    static const MonitorKind &kind(PagerDutyKind kind);
    static const MonitorKind &incidents() { return kind(PagerDutyKind::incidents); }
    static const MonitorKind &statusChanges() { return kind(PagerDutyKind::status); }
    static const MonitorKind &staleAcks() { return kind(PagerDutyKind::staleAcks); }
    static const MonitorKind &onCallNow() { return kind(PagerDutyKind::onCallNow); }
    static const MonitorKind &onCallNext() { return kind(PagerDutyKind::onCallNext); }

    // The saved "api" address's region, else the one remembered for the
    // token, else the one that accepts it (remembered after).
    PagerDutySession session(const SignIn &signIn) const override;
    // The user's name, e-mail and web address, the region, the role.
    ConnectorIdentity identity(const PagerDutySession &session) const override;
    // The region probed, and a note when the web address reads as the other
    // one; the account is remembered for the draft and the suggested name.
    ConnectorIdentity signInTest(const SignIn &form) const override;
    // The first label of a tested account's web address, else "pagerduty".
    QString suggestedName(const FormValues &values) const override;
    // A saved "api" address that is not one of PagerDuty's.
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;
    // The name trimmed of white space and line breaks, as the token is.
    QString formName(const FormValues &values) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    std::shared_ptr<PagerDutyMemory> m_memory;
};
