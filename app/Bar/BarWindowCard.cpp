// The bar's card panel and its agents panel: one agent's card or
// conversation beside the bar, opened from a row or a dot, or previewed
// while the pointer rests on an agent's row.
#include "Bar/BarWindow.h"

#include "Bar/BarAgentsPanelModel.h"
#include "Bar/BarPlacement.h"
#include "Bar/BarSideLayout.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickView>

#include <algorithm>
#include <cmath>

QObject *BarWindow::agentsModel() const
{
    if (!m_agentsModel) {
        auto *self = const_cast<BarWindow *>(this);
        auto model = std::make_unique<BarAgentsPanelModel>(&self->m_model);
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
        connect(model.get(), &BarAgentsPanelModel::open, self, &BarWindow::openAgent);
        connect(model.get(), &BarAgentsPanelModel::end, self, &BarWindow::endAgent);
        self->m_agentsModel = std::move(model);
    }
    return m_agentsModel.get();
}

double BarWindow::agentsMaxHeight() const
{
    const std::optional<QRectF> visible = visibleFrame();
    return visible ? std::max(240.0, visible->height() - 160) : 640.0;
}

std::optional<BarModel::Agent> BarWindow::agentWithID(const QString &id) const
{
    for (const BarModel::Agent &agent : m_model.agents)
        if (agent.id == id)
            return agent;
    return std::nullopt;
}

void BarWindow::openAgent(const QString &id)
{
    if (const auto agent = agentWithID(id); agent && hooks.openAgent)
        hooks.openAgent(*agent);
}

void BarWindow::endAgent(const QString &id)
{
    if (const auto agent = agentWithID(id); agent && hooks.endAgent)
        hooks.endAgent(*agent);
}

void BarWindow::setRowFrames(const QVariantMap &frames)
{
    if (m_sidePart != BarLayout::Part::agents)
        return;
    // The panel reports in its own coordinates; it stands inside the
    // chrome's margin.
    QHash<QString, QRectF> moved;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        moved.insert(it.key(), it.value().toRectF().translated(BarSideLayout::margin, BarSideLayout::margin));
    m_rowFrames = moved;
}

bool BarWindow::cardVisible() const
{
    return m_card && m_card->isVisible();
}

void BarWindow::setCard(const QString &kind, std::unique_ptr<QObject> model)
{
    if (!m_card) {
        m_card = makePanel(this, QStringLiteral("Quenlark agent card"), QStringLiteral("BarCard.qml"));
        // The card takes typing: its reply field and question box.
        m_card->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        FloatingPanel::keepPlaced(m_card.get(), [this] { return m_cardMoved ? m_card->geometry() : m_cardPlaced; });
    }
    if (model)
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    // The old content leaves the view before its model goes.
    std::unique_ptr<QObject> old = std::move(m_cardModel);
    m_cardKind.clear();
    Q_EMIT cardChanged();
    m_cardKind = kind;
    m_cardModel = std::move(model);
    Q_EMIT cardChanged();
    if (old)
        old.release()->deleteLater();
}

void BarWindow::showAgent(const QUuid &session)
{
    if (!m_view || !m_view->isVisible())
        return;
    expand();
    m_cardSession = session;
    m_previewed.reset();
    m_previewKept = false;
    QPointer<BarWindow> self(this);
    auto close = [self] {
        if (self)
            self->closeCard();
    };
    setCard(QStringLiteral("agent"), hooks.agentCard ? hooks.agentCard(session, close) : nullptr);
    placeCard();
    m_card->show();
    FloatingPanel::claimState(m_card.get());
    m_card->raise();
    // The card stands where the side panel was; the card stays.
    if (m_side)
        m_side->hide();
    if (m_sidePart) {
        m_sidePart.reset();
        Q_EMIT sideChanged();
    }
}

void BarWindow::preview(const BarModel::Agent &agent)
{
    if (m_cardSession || m_cardMoved || m_previewed == agent.id || m_model.hovered != BarLayout::Part::agents
        || !sideVisible())
        return;
    QPointer<BarWindow> self(this);
    auto close = [self] {
        if (self)
            self->closeCard();
    };
    std::unique_ptr<QObject> content;
    QString kind;
    if (!agent.session) {
        content = hooks.conversation ? hooks.conversation(agent, close) : nullptr;
        kind = QStringLiteral("conversation");
    } else {
        content = hooks.agentCard ? hooks.agentCard(*agent.session, close) : nullptr;
        kind = QStringLiteral("agent");
    }
    if (!content)
        return;
    m_previewed = agent.id;
    m_previewKept = false;
    setCard(kind, std::move(content));
    placeCard();
    m_card->show();
    FloatingPanel::claimState(m_card.get());
    m_card->raise();
}

bool BarWindow::pin(const QUuid &session)
{
    if (!m_previewed || *m_previewed != session.toString(QUuid::WithoutBraces).toUpper() || !cardVisible())
        return false;
    m_previewed.reset();
    m_previewKept = false;
    m_cardSession = session;
    return true;
}

void BarWindow::closeCard()
{
    m_cardSession.reset();
    m_previewed.reset();
    m_previewKept = false;
    m_cardMoved = false;
    if (m_card) {
        m_card->hide();
        setCard(QString(), nullptr);
    }
}

void BarWindow::cardWantsHeight(double height)
{
    const double clamped = std::clamp(height, cardMinHeight, cardMaxHeight);
    if (std::abs(clamped - m_cardHeight) <= 1)
        return;
    m_cardHeight = clamped;
    placeCard();
}

void BarWindow::cardTaken()
{
    m_cardMoved = true;
    if (m_previewed)
        m_previewKept = true;
}

void BarWindow::placeCard()
{
    if (!m_view || !m_card)
        return;
    const QSizeF size(cardWidth, m_cardHeight + 32);
    QRectF frame; // y-up
    if (m_cardMoved) {
        const QRect now = m_card->geometry();
        m_cardPlaced = QRect(now.topLeft(), size.toSize());
        m_card->setGeometry(m_cardPlaced);
        cutToPanel(m_card.get(), m_cardPlaced.size());
        return;
    }
    const std::optional<QRectF> visible = visibleFrame();
    if (m_previewed && sideVisible()) {
        const QRectF side = ScreenGeometry::flipped(QRectF(m_sidePlaced))
                                .adjusted(BarSideLayout::margin, BarSideLayout::margin, -BarSideLayout::margin,
                                          -BarSideLayout::margin);
        frame = BarPlacement::beside(m_model.edge, side, size, visible);
    } else {
        const BarLayout layout = m_model.layout();
        const QRectF part = layout.frame(BarLayout::Part::agents).value_or(layout.column());
        const QRectF anchor = BarPlacement::onScreen(part, ScreenGeometry::flipped(QRectF(m_placed)));
        frame = BarPlacement::beside(m_model.edge, anchor, size, visible);
    }
    m_cardPlaced = ScreenGeometry::flipped(frame).toRect();
    m_card->setGeometry(m_cardPlaced);
    cutToPanel(m_card.get(), m_cardPlaced.size());
}
