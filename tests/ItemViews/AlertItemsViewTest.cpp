// The alert's item list as a view, under the offscreen platform: however
// many items an alert kept, the list makes only the rows in view.
#include "Items/AlertItemsModel.h"
#include "Items/ItemDetailStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <gtest/gtest.h>

// The QML modules are linked in statically, so their plugins have to be imported by name or the
// linker may drop them and the QML imports fail. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

namespace {

// Makes an item from a row's field n with no input or output, so the test measures the list and
// not the loading.
class Numbered final : public ItemDetailing {
public:
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &) const override
    {
        ItemDetail item;
        item.title = QStringLiteral("Item ") + fields.value(QStringLiteral("n"));
        return item;
    }
    // Gives the same item as the saved row, so the title checked at the end is right whether or
    // not a fetch has finished. The dereference relies on item() returning a value for every row.
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &) const override
    {
        return *item(fields, kind);
    }
};

// Counts the row items that exist now, found by the start of their object name. findChildren()
// searches the whole tree below the root, so nesting does not matter.
int madeRows(QQuickItem *root)
{
    int made = 0;
    const QList<QQuickItem *> items = root->findChildren<QQuickItem *>();
    for (const QQuickItem *item : items)
        if (item->objectName().startsWith(QStringLiteral("itemRow")))
            ++made;
    return made;
}

TEST(AlertItemsView, MakesOnlyTheRowsInView)
{
    // Two sizes ten times apart share the same limit of 40, so a row count that grows with the
    // alert would show.
    for (const int count : {10000, 100000}) {
        QList<NewRow> rows;
        rows.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            rows.append({n, QStringLiteral("Item ") + n, {{QStringLiteral("n"), n}}});
        }
        const WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("Many"),
                                                  QDateTime::currentDateTimeUtc(), AlertRule::newRows(), count, count,
                                                  std::move(rows), QStringLiteral("github.issues"), std::nullopt,
                                                  std::nullopt);
        ItemDetailStore store;
        AlertItemsModel model(nullptr, &store);
        model.setAlert(alert, AlertItemsBody{std::make_shared<Numbered>(), QStringLiteral("GitHub"),
                                             QStringLiteral("github.issues"), std::nullopt});
        // The model does hold every row; that few are made is therefore the view's doing.
        ASSERT_EQ(model.rows()->rowCount(), count);

        QQuickView view;
        // Initial properties are given to the root object while it is created, so they have to be
        // set before setSource(). The model is declared before the view and so outlives the QML
        // that uses it.
        view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(600, 700);
        // Lets the engine find modules compiled into the resources. It too has to come before
        // setSource().
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Items/AlertItems.qml")));
        // An error in the QML or a failed import shows here, before the root object is used.
        ASSERT_EQ(view.status(), QQuickView::Ready);
        view.show();
        QQuickItem *root = view.rootObject();
        ASSERT_TRUE(root);
        // The list is 175 px high: a handful of rows, not `count`.
        const QDeadlineTimer deadline(10000);
        // Rows are made while events are processed, not by show() itself, so the loop turns until
        // the first one appears or 10 seconds have passed.
        while (madeRows(root) == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Without this check an empty list would pass the upper limit below.
        EXPECT_GT(madeRows(root), 0) << count;
        EXPECT_LT(madeRows(root), 40) << count;
        // Selecting a far row shows its card and still makes few rows.
        model.select(count - 1);
        // Lets the view react to the selection first, so the last count includes rows made by
        // moving to the far end.
        QCoreApplication::processEvents();
        EXPECT_EQ(model.shownIndex(), count - 1);
        EXPECT_EQ(model.card()->item().title, QStringLiteral("Item ") + QString::number(count - 1));
        EXPECT_LT(madeRows(root), 40) << count;
    }
}

} // namespace
