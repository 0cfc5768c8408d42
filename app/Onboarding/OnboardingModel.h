#pragma once
// What the welcome window shows and changes: the flow and its moves, the
// island's edge (a pick stores it, and the bar follows), the pulse that shows
// the island for a moment, the providers with a saved connector, the
// connector form open inside the window, the ready step's summary and the
// open-at-login switch. The window controller supplies the context and
// reads the final flow when the window closes.

#include "Bar/NotchEdge.h"
#include "Settings/Connectors/RecommendedMonitorsOffer.h"
#include "Tour/Onboarding.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class ConnectorFormModel;
class LoginItemController;
class WatchCenter;

struct OnboardingContext {
    // The open-at-login controller; none keeps the switch in the window only.
    LoginItemController *loginItem = nullptr;
    WatchCenter *center = nullptr;
    // The surface's edge now, and moving it; both empty without a surface
    // (the developer preview), where `previewEdge` stands in.
    std::function<NotchEdge()> currentEdge;
    std::function<void(NotchEdge)> moveNotch;
    // Shows the surface open for a moment.
    std::function<void()> attention;
    bool completed = false;
    NotchEdge previewEdge = NotchEdge::top;
    std::optional<QString> previewForm;
    // Runs `action` after `ms` on the main thread (tests run them by hand).
    std::function<void(int ms, std::function<void()> action)> later;
};

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the welcome window")
    Q_PROPERTY(int step READ stepNumber NOTIFY flowChanged)
    Q_PROPERTY(int direction READ direction NOTIFY flowChanged)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY flowChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY primaryChanged)
    Q_PROPERTY(bool primaryProminent READ primaryProminent NOTIFY primaryChanged)
    Q_PROPERTY(QString side READ sideText NOTIFY sideChanged)
    Q_PROPERTY(QString notchEdge READ notchEdgeText NOTIFY notchEdgeChanged)
    Q_PROPERTY(bool notchOpen READ notchOpen NOTIFY pulseChanged)
    Q_PROPERTY(bool offersReplay READ offersReplay NOTIFY pulseChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
    Q_PROPERTY(QStringList connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString connectedText READ connectedText NOTIFY connectedChanged)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY connectedChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY connectedChanged)
    Q_PROPERTY(QString readinessMessage READ readinessMessage NOTIFY connectedChanged)
    Q_PROPERTY(bool opensAtLogin READ opensAtLogin WRITE setOpensAtLogin NOTIFY opensAtLoginChanged)
    Q_PROPERTY(bool loginNeedsApproval READ loginNeedsApproval NOTIFY loginChanged)
    Q_PROPERTY(QString loginProblem READ loginProblem NOTIFY loginChanged)
    Q_PROPERTY(QString adding READ adding NOTIFY formChanged)
    Q_PROPERTY(QObject *form READ form NOTIFY formChanged)
    Q_PROPERTY(QString addingTitle READ addingTitle NOTIFY formChanged)
    Q_PROPERTY(QString addingSubtitle READ addingSubtitle NOTIFY formChanged)
    Q_PROPERTY(QString inboxShortcut READ inboxShortcut CONSTANT)
    // The ready step's recommended monitors: the offer while there is one,
    // then the confirmation of the last add.
    Q_PROPERTY(bool showsRecommended READ showsRecommended NOTIFY recommendedChanged)
    Q_PROPERTY(int recommendedCount READ recommendedCount NOTIFY recommendedChanged)
    Q_PROPERTY(QVariantList recommendedMarks READ recommendedMarks NOTIFY recommendedChanged)
    Q_PROPERTY(QString recommendedDetail READ recommendedDetail NOTIFY recommendedChanged)
    Q_PROPERTY(QString recommendedShortDetail READ recommendedShortDetail NOTIFY recommendedChanged)
    Q_PROPERTY(QString recommendedTitles READ recommendedTitles NOTIFY recommendedChanged)
    Q_PROPERTY(QString recommendedAddLabel READ recommendedAddLabel NOTIFY recommendedChanged)
    Q_PROPERTY(QString recommendedProblem READ recommendedProblem NOTIFY recommendedChanged)
    Q_PROPERTY(QString addedTitle READ addedTitle NOTIFY recommendedChanged)
    Q_PROPERTY(QString addedDetail READ addedDetail NOTIFY recommendedChanged)
public:
    static constexpr int pulseMs = 1600;
    static constexpr int afterMoveMs = 350;

    OnboardingModel(OnboardingStep step, OnboardingContext context, bool reduceMotion, QObject *parent = nullptr);
    ~OnboardingModel() override;

    const OnboardingFlow &flow() const { return m_flow; }
    int stepNumber() const { return static_cast<int>(m_flow.step); }
    int direction() const { return m_direction; }
    bool hasBack() const { return OnboardingSteps::previous(m_flow.step).has_value(); }
    QString primaryTitle() const;
    bool primaryProminent() const;
    std::optional<OnboardingPlacement::Side> side() const { return m_side; }
    QString sideText() const { return m_side ? OnboardingPlacement::rawValue(*m_side) : QString(); }
    void setSide(std::optional<OnboardingPlacement::Side> side);
    NotchEdge notchEdge() const { return m_notchEdge; }
    QString notchEdgeText() const { return NotchEdges::rawValue(m_notchEdge); }
    bool notchOpen() const { return m_notchOpen; }
    bool offersReplay() const { return m_offersReplay; }
    bool reduceMotion() const { return m_reduceMotion; }
    const QStringList &connected() const { return m_connected; }
    QString connectedText() const;
    QVariantList tiles() const;
    OnboardingReadiness readiness() const { return OnboardingReadiness(!m_connected.isEmpty()); }
    bool isReady() const { return readiness().isReady(); }
    QString readinessMessage() const { return readiness().message(); }
    bool opensAtLogin() const { return m_opensAtLogin; }
    void setOpensAtLogin(bool on);
    bool loginNeedsApproval() const;
    QString loginProblem() const;
    QString adding() const { return m_adding.value_or(QString()); }
    QObject *form() const;
    QString addingTitle() const;
    QString addingSubtitle() const;
    QString inboxShortcut() const;
    const OnboardingContext &context() const { return m_context; }

    const QList<RecommendedMonitors::Recommendation> &recommended() const { return m_recommended; }
    const std::optional<RecommendedMonitors::Outcome> &recommendedOutcome() const { return m_outcome; }
    // The offer, or after a successful add its confirmation (a failed add
    // with nothing left to offer shows nothing).
    bool showsRecommended() const;
    int recommendedCount() const { return int(m_recommended.size()); }
    QVariantList recommendedMarks() const;
    // "3 for GitHub and Local Dev", or when that does not fit "3 monitors for 2 tools".
    QString recommendedDetail() const;
    QString recommendedShortDetail() const;
    QString recommendedTitles() const;
    // "Add 3 monitors for GitHub and Local Dev": the add button for a screen reader.
    QString recommendedAddLabel() const;
    // The failed add's message while its offer stands, else empty.
    QString recommendedProblem() const;
    QString addedTitle() const;
    QString addedDetail() const;

    // Set by the window controller.
    std::function<void()> closeWindow;
    std::function<void(bool shown)> formShown;
    std::function<void()> notchMoved;

    Q_INVOKABLE void performPrimary();
    Q_INVOKABLE void back();
    Q_INVOKABLE void revisit(int step);
    Q_INVOKABLE void moveNotch(const QString &edge);
    Q_INVOKABLE void readEdge();
    void edgeChanged(NotchEdge edge);
    Q_INVOKABLE void pulseNotch(bool automatic);
    Q_INVOKABLE void openForm(const QString &providerID);
    Q_INVOKABLE void closeForm();
    Q_INVOKABLE void readConnectors();
    // Saves the offered monitors one after another (stopping at the first
    // failure) and shows the outcome.
    Q_INVOKABLE void addRecommended();
    void showConnectors(const std::optional<QString> &adding);
    // The window closes: a flow not yet over ends as closed early.
    void closeFlow();
    // The last announcement made for a screen reader ("Island moved to ...").
    const QString &announcement() const { return m_announcement; }

Q_SIGNALS:
    void flowChanged();
    void primaryChanged();
    void sideChanged();
    void notchEdgeChanged();
    void pulseChanged();
    void connectedChanged();
    void opensAtLoginChanged();
    void loginChanged();
    void formChanged();
    void recommendedChanged();
    void announced(const QString &text);

private:
    void move(int direction, const std::function<void(OnboardingFlow &)> &change);
    void later(int ms, std::function<void()> action);
    void setForm(std::optional<QString> providerID);
    void readRecommended();

    OnboardingContext m_context;
    OnboardingFlow m_flow;
    int m_direction = 1;
    std::optional<OnboardingPlacement::Side> m_side;
    bool m_notchOpen = false;
    bool m_offersReplay = false;
    bool m_autoPulsed = false;
    quint64 m_foldGeneration = 0;
    QStringList m_connected;
    QList<RecommendedMonitors::Recommendation> m_recommended;
    std::optional<RecommendedMonitors::Outcome> m_outcome;
    bool m_opensAtLogin = false;
    NotchEdge m_notchEdge = NotchEdge::top;
    std::optional<QString> m_adding;
    QPointer<ConnectorFormModel> m_form;
    bool m_reduceMotion = false;
    QString m_announcement;
};
