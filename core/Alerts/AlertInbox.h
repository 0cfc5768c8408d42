#pragma once
// The request channel: while the application runs, a command-line process
// hands it alert and mute changes as small JSON files in the private request
// folder "inbox" and waits for the answer there. Every file appears under
// its final name through one rename; claiming and withdrawing are renames
// of the same file, so exactly one of them wins.

#include "Alerts/AlertActions.h"
#include "Alerts/Snooze.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

struct AlertRequest {
    struct AlertChange {
        QUuid alert;
        AlertAction action;
        bool operator==(const AlertChange &) const = default;
    };
    struct MuteChange {
        std::optional<QDateTime> until; // none ends the mute
        bool operator==(const MuteChange &) const = default;
    };

    QUuid id;
    std::variant<AlertChange, MuteChange> change;

    // A note's id is derived from what it asks; every other request is random.
    static AlertRequest forAlert(const QUuid &alert, const AlertAction &action);
    static AlertRequest forMute(const std::optional<QDateTime> &until);
    static QUuid noteID(const QUuid &alert, const QString &note);

    QByteArray encode() const;
    static std::optional<AlertRequest> decode(const QByteArray &bytes);

    bool operator==(const AlertRequest &) const = default;
};

struct AlertResponse {
    std::optional<WatchAlert> alert;
    std::optional<QString> error;
    std::optional<bool> alreadyApplied;
    std::optional<MuteWindow> mute;

    QByteArray encode() const;
    static std::optional<AlertResponse> decode(const QByteArray &bytes);

    bool operator==(const AlertResponse &) const = default;
};

class AlertInbox {
public:
    enum class Stage { request, claimed, response, withdrawn };

    static constexpr double answerWait = 5;
    static constexpr double claimedWait = 2;
    static constexpr qint64 requestLifetime = 6;
    static constexpr qint64 leftoverLifetime = 60;
    static constexpr qint64 largestFile = 65536;
    static const QString unreadable;

    struct Answered { AlertResponse response; };
    struct Withdrawn {};
    struct NotConfirmed {};
    using Delivery = std::variant<Answered, Withdrawn, NotConfirmed>;

    struct Claimed {
        AlertRequest request;
        QDateTime sent;
    };

    // How the command side waits: a monotonic clock in seconds and a pause.
    // Tests replace both so nothing really sleeps.
    struct Waiting {
        std::function<double()> seconds;
        std::function<void(double)> pause;
        static Waiting real();
    };

    explicit AlertInbox(QString folder) : folder(std::move(folder)) {}

    // Command side.
    void post(const AlertRequest &request) const;
    Delivery settle(const QUuid &id, double answerWait, double claimedWait, double pollInterval,
                    const Waiting &waiting = Waiting::real()) const;
    Delivery deliver(const AlertRequest &request, double answerWait, double claimedWait, double pollInterval,
                     const Waiting &waiting = Waiting::real()) const;
    bool withdraw(const QUuid &id) const;
    std::optional<AlertResponse> takeResponse(const QUuid &id) const;

    // Application side.
    QList<Claimed> claim(const QDateTime &now) const;
    void answer(const QUuid &id, const AlertResponse &response) const;

    // The whole-second modification time of a regular file of at most
    // largestFile bytes (links are not followed), or none.
    static std::optional<QDateTime> plainFileDate(const QString &path);
    static std::optional<std::pair<QUuid, Stage>> parse(const QString &fileName);
    static QString stageText(Stage stage);
    static QString fileName(const QUuid &id, Stage stage);

    const QString folder;

private:
    void write(const QByteArray &bytes, const QString &destination) const;
};

// The application's short memory of applied request ids.
class AppliedRequests {
public:
    static constexpr qint64 memory = 300;
    bool contains(const QUuid &id, const QDateTime &now) const;
    void insert(const QUuid &id, const QDateTime &now);

private:
    QHash<QUuid, QDateTime> m_applied;
};
