/*
 * Holds one item and hands it to the view as plain maps, lists and texts, worked out anew on each
 * read. set replaces the item together with its load state, and the changed signal then tells the
 * view to read again. HTML goes through RichTextDocument, which is told whether images are
 * allowed, and link addresses go through its linkTarget before open gets them. The order of links
 * is the index that openLink expects. Acknowledging and retrying are left to the owner through
 * callbacks.
 */
#include "Items/ItemCardModel.h"

#include "Support/LocalTimes.h"
#include "Items/ItemAtoms.h"
#include "Items/RichTextDocument.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

namespace {

// The first test that fits wins, so their order matters: 23:50 seen at 00:20 reads 30 minutes ago
// and not yesterday.
QString relative(const QDateTime &date)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 seconds = date.secsTo(now);
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    // Dates less than a minute ahead count as now too, so a slightly fast clock at the service
    // does no harm.
    if (seconds < 60 && seconds > -60)
        return QStringLiteral("now");
    if (seconds > 0 && seconds < 3600)
        return QString::number(seconds / 60) + (seconds / 60 == 1 ? QStringLiteral(" minute ago") : QStringLiteral(" minutes ago"));
    // Hours are cut, not rounded: 7100 s gives 1 hour ago.
    if (day == today && seconds > 0)
        return QString::number(seconds / 3600) + (seconds / 3600 == 1 ? QStringLiteral(" hour ago") : QStringLiteral(" hours ago"));
    if (day == today.addDays(-1))
        return QStringLiteral("yesterday");
    // These are local calendar days, and two to six of them are named here. A date later today
    // gives 0 and one on a later day a negative number; both get the written date.
    const qint64 days = day.daysTo(today);
    if (days > 0 && days < 7)
        return QString::number(days) + QStringLiteral(" days ago");
    return LocalTimes::abbreviatedDate(QLocale(), day);
}

QString tooltip(const QDateTime &date)
{
    return LocalTimes::dateAndTime(QLocale(), date.toLocalTime());
}

} // namespace

ItemCardModel::ItemCardModel(QObject *parent)
    : QObject(parent), open([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
}

void ItemCardModel::set(const ItemDetail &item, const QString &providerName, const QString &openTitle,
                        const std::optional<ItemDetailStore::Load> &load, bool sameItem)
{
    m_item = item;
    m_providerName = providerName;
    m_openTitle = openTitle;
    m_load = load;
    // A newer detail of the same item must not hide images the user has asked for or end the
    // copied mark early.
    if (!sameItem) {
        m_imagesShown = false;
        m_copied = false;
        Q_EMIT copiedChanged();
    }
    Q_EMIT changed();
}

// The root of the item's own site, handed along with its HTML and links. There is none without a
// valid address that has a host.
std::optional<QUrl> ItemCardModel::base() const
{
    if (!m_item.url || !m_item.url->isValid() || m_item.url->host().isEmpty())
        return std::nullopt;
    // Resolving / keeps the scheme, host and port and drops the path and query: /a/b?x=1 becomes
    // /.
    return m_item.url->resolved(QUrl(QStringLiteral("/")));
}

QVariantMap ItemCardModel::person(const ItemDetail::Person &person) const
{
    QString avatar;
    // When imageSource gives nothing, the avatar text is empty and the view still has the initial.
    if (person.avatar)
        avatar = RichTextDocument::imageSource(*person.avatar).value_or(QString());
    return {{QStringLiteral("name"), person.name},
            {QStringLiteral("initial"), ItemAtoms::initial(person.name)},
            {QStringLiteral("avatar"), avatar}};
}

QVariantMap ItemCardModel::header() const
{
    // hasAuthor tells the view whether the author key is there at all, as it is added only below.
    QVariantMap header{{QStringLiteral("reference"), m_item.reference},
                       {QStringLiteral("title"), m_item.title},
                       {QStringLiteral("state"), m_item.state.value_or(QString())},
                       {QStringLiteral("tone"), ItemAtoms::toneColor(m_item.tone)},
                       {QStringLiteral("hasAuthor"), m_item.author.has_value()},
                       {QStringLiteral("date"), m_item.date ? relative(*m_item.date) : QString()},
                       {QStringLiteral("dateHelp"), m_item.date ? tooltip(*m_item.date) : QString()}};
    if (m_item.author)
        header.insert(QStringLiteral("author"), person(*m_item.author));
    return header;
}

QVariantList ItemCardModel::labels() const
{
    QVariantList list;
    for (const auto &label : m_item.labels) {
        const auto colors = ItemAtoms::chipColors(label);
        list.append(QVariantMap{{QStringLiteral("name"), label.name}, {QStringLiteral("fill"), colors.fill},
                                {QStringLiteral("border"), colors.border}, {QStringLiteral("ink"), colors.ink}});
    }
    return list;
}

QVariantList ItemCardModel::assignees() const
{
    QVariantList list;
    for (const auto &assignee : m_item.assignees)
        list.append(person(assignee));
    return list;
}

QString ItemCardModel::assigneesCaption() const
{
    return m_item.assignees.size() == 1 ? QStringLiteral("Assignee") : QStringLiteral("Assignees");
}

QVariantList ItemCardModel::facts() const
{
    QVariantList list;
    for (const auto &fact : m_item.facts)
        list.append(QVariantMap{{QStringLiteral("label"), fact.label}, {QStringLiteral("value"), fact.value}});
    return list;
}

bool ItemCardModel::hasContent() const
{
    // True while loading as well, before any body or comment is there.
    return m_item.bodyHTML.has_value() || !m_item.comments.isEmpty() || isLoading();
}

bool ItemCardModel::imagesBlocked() const
{
    // With neither a body nor comments there is no HTML that could hold images, so nothing is
    // reported as blocked.
    return !imagesAllowed() && (m_item.bodyHTML.has_value() || !m_item.comments.isEmpty());
}

QString ItemCardModel::body() const
{
    return m_item.bodyHTML ? RichTextDocument::document(*m_item.bodyHTML, base(), imagesAllowed()) : QString();
}

QVariantMap ItemCardModel::comment(const ItemDetail::Comment &comment) const
{
    QVariantMap map{{QStringLiteral("id"), comment.id},
                    {QStringLiteral("highlighted"), comment.isHighlighted},
                    {QStringLiteral("hasAuthor"), comment.author.has_value()},
                    {QStringLiteral("date"), comment.date ? relative(*comment.date) : QString()},
                    {QStringLiteral("dateHelp"), comment.date ? tooltip(*comment.date) : QString()},
                    {QStringLiteral("html"), RichTextDocument::document(comment.html, base(), imagesAllowed())}};
    if (comment.author)
        map.insert(QStringLiteral("author"), person(*comment.author));
    return map;
}

// Together with others this gives each comment once, and both lists keep the item's order.
QVariantList ItemCardModel::highlighted() const
{
    QVariantList list;
    for (const auto &entry : m_item.comments)
        if (entry.isHighlighted)
            list.append(comment(entry));
    return list;
}

QVariantList ItemCardModel::others() const
{
    QVariantList list;
    for (const auto &entry : m_item.comments)
        if (!entry.isHighlighted)
            list.append(comment(entry));
    return list;
}

QString ItemCardModel::commentsTitle() const
{
    return m_item.commentsTitle.value_or(QStringLiteral("Latest comments"));
}

QString ItemCardModel::commentsOf() const
{
    // Empty when the count is unknown or no larger than what is held; 5 comments held out of 12
    // give 5 of 12.
    if (!m_item.commentCount || *m_item.commentCount <= m_item.comments.size())
        return {};
    return QString::number(m_item.comments.size()) + QStringLiteral(" of ") + QString::number(*m_item.commentCount);
}

bool ItemCardModel::isLoading() const
{
    return m_load && m_load->state == ItemDetailStore::Load::State::loading;
}

QString ItemCardModel::loadingText() const
{
    return QStringLiteral("Loading the latest from ") + m_providerName + QStringLiteral("…");
}

QString ItemCardModel::failure() const
{
    if (!m_load || m_load->state != ItemDetailStore::Load::State::failed)
        return {};
    return QStringLiteral("Couldn't load the latest from ") + m_providerName + QStringLiteral(": ") + m_load->message;
}

QVariantList ItemCardModel::links() const
{
    QVariantList list;
    // Without the item's own address the whole list is empty, its other links included, because
    // openLink needs that address too and counts it as index 0.
    if (!m_item.url)
        return list;
    // The item's own title for this link goes before the provider's general one.
    list.append(QVariantMap{{QStringLiteral("title"), m_item.openTitle.value_or(m_openTitle)},
                            {QStringLiteral("symbol"), QString()}});
    for (const auto &link : m_item.links)
        list.append(QVariantMap{{QStringLiteral("title"), link.title},
                                {QStringLiteral("symbol"), link.symbol.value_or(QString())}});
    return list;
}

QString ItemCardModel::commentCount() const
{
    // Zero gives an empty text, just as an unknown count does.
    return m_item.commentCount && *m_item.commentCount >= 1 ? QString::number(*m_item.commentCount) : QString();
}

QString ItemCardModel::commentCountHelp() const
{
    if (!m_item.commentCount || *m_item.commentCount < 1)
        return {};
    return *m_item.commentCount == 1 ? QStringLiteral("1 comment")
                                     : QString::number(*m_item.commentCount) + QStringLiteral(" comments");
}

void ItemCardModel::loadImages()
{
    // Returning early spares the view a second reading of all the HTML.
    if (m_imagesShown)
        return;
    m_imagesShown = true;
    Q_EMIT changed();
}

void ItemCardModel::openLink(int index)
{
    if (!m_item.url)
        return;
    QUrl address;
    bool acknowledges = false;
    // Same order as in links: index 0 is the item's address and index 1 is m_item.links.at(0).
    if (index == 0) {
        address = *m_item.url;
        acknowledges = m_item.openingAcknowledges;
    } else if (index - 1 < m_item.links.size()) {
        address = m_item.links.at(index - 1).url;
        acknowledges = m_item.links.at(index - 1).acknowledges;
    } else {
        return;
    }
    // The service chose these addresses: only web and mail links open.
    const auto target = RichTextDocument::linkTarget(address.toString(QUrl::FullyEncoded), std::nullopt);
    // A refused address returns before acknowledge, so a link that did not open acknowledges
    // nothing.
    if (!target)
        return;
    if (open)
        open(*target);
    if (acknowledges && acknowledge)
        acknowledge();
}

void ItemCardModel::followLink(const QString &href)
{
    // An href inside the HTML may be relative, so base goes along, while openLink passes none.
    // Following such a link does not acknowledge.
    if (const auto target = RichTextDocument::linkTarget(href, base()); target && open)
        open(*target);
}

void ItemCardModel::copyLink()
{
    if (!m_item.url)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_item.url->toString(QUrl::FullyEncoded));
    }
    m_copied = true;
    Q_EMIT copiedChanged();
    // Passing this as the context drops the callback if the card is destroyed within the two
    // seconds.
    QTimer::singleShot(2000, this, [this] {
        m_copied = false;
        Q_EMIT copiedChanged();
    });
}

void ItemCardModel::retry()
{
    if (onRetry)
        onRetry();
}

#include "moc_ItemCardModel.cpp"
