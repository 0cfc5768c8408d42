// The bar's card panel: one agent's card or conversation beside the bar,
// opened from a row or a dot, or previewed while the pointer rests on an
// agent's row.
#include "Bar/BarWindow.h"

#include "Bar/BarPlacement.h"
#include "Bar/BarSideLayout.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickView>

#include <algorithm>
#include <cmath>

bool BarWindow::cardVisible() const
{
    return m_card && m_card->isVisible();
}

void BarWindow::setCard(const QString &kind, std::unique_ptr<QObject> model)
{
    // The panel is made on the first card and reused afterwards: closing hides it, and a later
    // card only brings a new kind and model.
    if (!m_card) {
        m_card = makePanel(&m_viewModel, QStringLiteral("Quenlark agent card"), QStringLiteral("BarCard.qml"));
        // The card takes typing: its reply field and question box.
        m_card->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        // Until cardTaken() has run, the callback answers with the place last worked out here;
        // after it, with the panel's live geometry, so a moved card is not pulled back.
        FloatingPanel::keepPlaced(m_card.get(), [this] { return m_cardMoved ? m_card->geometry() : m_cardPlaced; });
    }
    m_viewModel.setCard(kind, std::move(model));
}

void BarWindow::showAgent(const QUuid &session)
{
    if (!m_view || !m_view->isVisible())
        return;
    expand();
    // With a session set, preview() returns early, so resting on another row cannot replace this
    // card until closeCard() clears it.
    m_cardSession = session;
    m_previewed.reset();
    m_previewKept = false;
    // The card's model keeps the close callback and may call it late; the QPointer turns such a
    // call into nothing once the window is gone.
    QPointer<BarWindow> self(this);
    auto close = [self] {
        if (self)
            self->closeCard();
    };
    setCard(QStringLiteral("agent"), hooks.agentCard ? hooks.agentCard(session, close) : nullptr);
    // Must follow the reset of m_previewed above, which placeCard() reads to choose between the
    // side panel and the agents part as anchor.
    placeCard();
    m_card->show();
    FloatingPanel::claimState(m_card.get());
    m_card->raise();
    // The card stands where the side panel was; the card stays.
    if (m_side)
        m_side->hide();
    m_viewModel.setSide(std::nullopt);
}

void BarWindow::preview(const BarModel::Agent &agent)
{
    // A card opened on purpose or moved by hand wins over a preview. The test on the id keeps a
    // repeated hover over the same agent from rebuilding its card.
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
    // An agent card is asked for by session id, so an agent without one gets its conversation
    // instead.
    if (!agent.session) {
        content = hooks.conversation ? hooks.conversation(agent, close) : nullptr;
        kind = QStringLiteral("conversation");
    } else {
        content = hooks.agentCard ? hooks.agentCard(*agent.session, close) : nullptr;
        kind = QStringLiteral("agent");
    }
    // Leaves before any state changes: with nothing to show for this agent, an earlier preview
    // stays as it was.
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
    // Previews are remembered by agent id, a text, so the session is brought to the same form
    // first: upper case, without braces.
    if (!m_previewed || *m_previewed != session.toString(QUuid::WithoutBraces).toUpper() || !cardVisible())
        return false;
    m_previewed.reset();
    m_previewKept = false;
    // The preview becomes a held card where it stands; its model is neither rebuilt nor placed
    // again.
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
        // Done after hiding, so the emptied card is not seen, and only for an existing panel, as
        // setCard() would otherwise make one.
        setCard(QString(), nullptr);
    }
}

void BarWindow::cardWantsHeight(double height)
{
    const double clamped = std::clamp(height, cardMinHeight, cardMaxHeight);
    // The clamped height is compared, so repeated requests beyond a limit change nothing, nor do
    // changes of one unit or less.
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
        // A moved card keeps its top left corner and takes only the new size.
        const QRect now = m_card->geometry();
        m_cardPlaced = QRect(now.topLeft(), size.toSize());
        m_card->setGeometry(m_cardPlaced);
        cutToPanel(m_card.get(), m_cardPlaced.size());
        return;
    }
    const std::optional<QRectF> visible = visibleFrame();
    if (m_previewed && sideVisible()) {
        // The stored place has y downwards and the placement works with y upwards. Taking the
        // margin off each side sets the card against the inner rectangle.
        const QRectF side = ScreenGeometry::flipped(QRectF(m_sidePlaced))
                                .adjusted(BarSideLayout::margin, BarSideLayout::margin, -BarSideLayout::margin,
                                          -BarSideLayout::margin);
        frame = BarPlacement::beside(m_model.edge, side, size, visible);
    } else {
        const BarLayout layout = m_model.layout();
        // Without an agents part in the layout, the whole column is the anchor.
        const QRectF part = layout.frame(BarLayout::Part::agents).value_or(layout.column());
        const QRectF anchor = BarPlacement::onScreen(part, ScreenGeometry::flipped(QRectF(m_placed)));
        frame = BarPlacement::beside(m_model.edge, anchor, size, visible);
    }
    m_cardPlaced = ScreenGeometry::flipped(frame).toRect();
    m_card->setGeometry(m_cardPlaced);
    cutToPanel(m_card.get(), m_cardPlaced.size());
}
