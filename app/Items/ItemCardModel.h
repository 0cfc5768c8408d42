#pragma once
// One item's card: its header, labels and assignees, facts, body and
// comments as sanitised rich text, the footer's links and the fetch state.
// Links and pictures are allowed only as the item views allow them:
// http, https and mailto links; https pictures, through our provider.

#include "Items/ItemDetailStore.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ItemCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the items of an alert")
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY changed)
    Q_PROPERTY(QVariantList assignees READ assignees NOTIFY changed)
    Q_PROPERTY(QString assigneesCaption READ assigneesCaption NOTIFY changed)
    Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY changed)
    Q_PROPERTY(bool imagesBlocked READ imagesBlocked NOTIFY changed)
    Q_PROPERTY(bool hasBody READ hasBody NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QVariantList highlighted READ highlighted NOTIFY changed)
    Q_PROPERTY(QVariantList others READ others NOTIFY changed)
    Q_PROPERTY(QString commentsTitle READ commentsTitle NOTIFY changed)
    Q_PROPERTY(QString commentsOf READ commentsOf NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QVariantList links READ links NOTIFY changed)
    Q_PROPERTY(QString commentCount READ commentCount NOTIFY changed)
    Q_PROPERTY(QString commentCountHelp READ commentCountHelp NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
public:
    explicit ItemCardModel(QObject *parent = nullptr);

    // A new item (another row) starts with images blocked again.
    void set(const ItemDetail &item, const QString &providerName, const QString &openTitle,
             const std::optional<ItemDetailStore::Load> &load, bool sameItem);
    const ItemDetail &item() const { return m_item; }

    QVariantMap header() const;
    QVariantList labels() const;
    QVariantList assignees() const;
    QString assigneesCaption() const;
    QVariantList facts() const;
    bool hasContent() const;
    bool imagesAllowed() const { return m_item.remoteImages || m_imagesShown; }
    bool imagesBlocked() const;
    bool hasBody() const { return m_item.bodyHTML.has_value(); }
    QString body() const;
    QVariantList highlighted() const;
    QVariantList others() const;
    QString commentsTitle() const;
    QString commentsOf() const;
    bool isLoading() const;
    QString loadingText() const;
    QString failure() const;
    QVariantList links() const;
    QString commentCount() const;
    QString commentCountHelp() const;
    bool copied() const { return m_copied; }

    // The root of the item's site: the base of its rich texts.
    std::optional<QUrl> base() const;

    Q_INVOKABLE void loadImages();
    // The footer's buttons: 0 is the open button, then the item's links.
    Q_INVOKABLE void openLink(int index);
    // A link followed in a rich text.
    Q_INVOKABLE void followLink(const QString &href);
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void retry();

    // How addresses are opened; tests replace it.
    std::function<void(const QUrl &)> open;
    std::function<void()> acknowledge;
    std::function<void()> onRetry;

Q_SIGNALS:
    void changed();
    void copiedChanged();

private:
    QVariantMap person(const ItemDetail::Person &person) const;
    QVariantMap comment(const ItemDetail::Comment &comment) const;

    ItemDetail m_item;
    QString m_providerName;
    QString m_openTitle;
    std::optional<ItemDetailStore::Load> m_load;
    bool m_imagesShown = false;
    bool m_copied = false;
};
