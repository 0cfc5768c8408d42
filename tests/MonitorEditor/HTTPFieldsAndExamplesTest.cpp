// The HTTP monitors' field forms on the editor page, offscreen: the rule and
// check menus that keep a choice the query cannot carry yet, the words the
// boxes write, and the JSON path field's sample fetched from a loopback
// service under its real host name, with what the typed path reaches. Then
// the free-text body's example chips.

#include "EditorHarness.h"
#include "EditorPageWindow.h"
#include "HostedServiceFixture.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Services/Web/HTTPProvider.h"
#include "Settings/Editor/JSONSampleModel.h"
#include "Support/JSONValue.h"

#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace httpfields {

// The editor page with what these forms need on top.
struct Page : EditorPageWindow::Page {
    using EditorPageWindow::Page::Page;
    // Emits the menu's own "picked" signal instead of opening its pop-up, then lets the page
    // settle so the query text and the bindings are up to date when it returns. ASSERT_NE leaves
    // only this helper when the menu is missing; the calling test records the failure and runs on.
    void pick(const QString &menu, const QString &value)
    {
        QQuickItem *item = find(menu);
        ASSERT_NE(item, nullptr) << menu.toStdString();
        // A click on the menu takes the keyboard from the box typed in.
        item->forceActiveFocus();
        // A QML "var" parameter is a QVariant to the meta-object system, so the string is wrapped
        // first. A bare QString argument would not match the signature, and the pick would be lost
        // with nothing but a warning.
        QMetaObject::invokeMethod(item, "picked", Q_ARG(QVariant, QVariant(value)));
        EditorPageWindow::settle();
    }
    // A missing menu gives a text of its own, so a test that expects an empty selection cannot
    // pass just because the menu is not there.
    QString selection(const QString &menu) const
    {
        QQuickItem *item = find(menu);
        return item ? item->property("selection").toString() : u"(no menu)"_s;
    }
    // Keys typed at the end of a field, or backspaces when `erase` is given.
    void type(const QString &field, const QString &text, int erase = 0)
    {
        QQuickItem *item = find(field);
        ASSERT_NE(item, nullptr) << field.toStdString();
        // An item exposes the element that takes the keys as either "input" or "editor"; both are
        // tried, in this order.
        auto *input = qvariant_cast<QQuickItem *>(item->property("input"));
        if (!input)
            input = qvariant_cast<QQuickItem *>(item->property("editor"));
        ASSERT_NE(input, nullptr);
        input->forceActiveFocus();
        EditorPageWindow::settle(30);
        // Puts the cursor behind the text, so backspaces eat its tail and new keys are appended.
        // With "100" in the box, erase 3 and the text "in stock" leave just the phrase.
        QTest::keyClick(&window, Qt::Key_End);
        for (int i = 0; i < erase; ++i)
            QTest::keyClick(&window, Qt::Key_Backspace);
        // toLatin1 gives 0 for a character outside Latin-1, so the texts passed in must stay
        // within that set.
        for (const QChar key : text)
            QTest::keyClick(&window, key.toLatin1());
        EditorPageWindow::settle();
    }
    QString labelOf(const QString &field) const
    {
        QQuickItem *item = find(field);
        return item ? item->property("label").toString() : u"(hidden)"_s;
    }
};

// An API on loopback under its real host name, and the HTTP connector "web"
// whose site is its /v1, first in the editor's registry.
struct Service {
    // Replaces the harness's registry, so tests build a Service before they call h.services() for
    // the model.
    explicit Service(EditorHarness &h) : api(u"api.example.com"_s)
    {
        // The items array holds nine entries: three more than the six rows a preview lists, which
        // is what the "And 3 more." note counts.
        api.routes().Get("/v1/status", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"status":"ok","count":7,"items":[{"state":"up"},{"state":"down"},{"state":"up"},)"
                            R"({"state":"up"},{"state":"up"},{"state":"up"},{"state":"up"},{"state":"down"},)"
                            R"({"state":"up"}]})",
                            "application/json");
        });
        api.routes().Get("/v1/six", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"([1,2,3,4,5,6])", "application/json");
        });
        // A successful answer whose body is not JSON, for the case where the fetch works and
        // reading the sample does not.
        api.routes().Get("/v1/html", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body>hi</body></html>", "text/html");
        });
        api.start();
        provider = std::make_shared<HTTPProvider>(store, api.fetcher());
        provider->add({{u"name"_s, u"web"_s}, {u"site"_s, u"https://api.example.com/v1"_s}});
        QList<ConnectorRegistry::ProviderPointer> providers{provider};
        // The harness's own providers follow the new one, so the kinds they offer can still be
        // opened.
        providers += h.registry.providers();
        h.registry = ConnectorRegistry(providers);
    }
    WebTest::HostedServiceFixture api;
    QTemporaryDir home;
    // The initializer reads home, so home has to stay declared above this member: members are
    // built in the order of their declaration.
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    std::shared_ptr<HTTPProvider> provider;
};

// Reduces the preview rows to their paths, in the order listed, so a test can compare them without
// the values.
QStringList previewPaths(JSONSampleModel *sample)
{
    QStringList paths;
    for (const QVariant &row : sample->previewRows())
        paths.append(row.toMap().value(u"path"_s).toString());
    return paths;
}

} // namespace httpfields

using namespace httpfields;

// Calls the static preview function with a parsed document, so neither a page nor a service takes
// part. A preview has three parts to check: the rows, a note beneath them, and an error kept for
// paths that cannot be read.
TEST(HTTPFields, APathPreviewsItsMatches)
{
    // The result of parse is dereferenced unchecked, so this literal must stay valid JSON. Its
    // array a has nine elements, over the six-row limit, and b has six, exactly on it.
    const JSONValue answer = *JSONValue::parse(QByteArrayLiteral(R"({"a":[1,2,3,4,5,6,7,8,9],"b":[1,2,3,4,5,6],"s":"x"})"));
    struct Case {
        QString path;
        int rows;
        QString note;
        QString firstPath;
    };
    // An empty or blank path means the whole document, listed as the single row "$". The leading
    // "$." may be left out: "a[*]" lists "$.a[0]" first. Nine matches give six rows and 9 - 6 = 3
    // more, while six matches give six rows and no note.
    const QList<Case> cases{
        {u""_s, 1, {}, u"$"_s},
        {u" \t"_s, 1, {}, u"$"_s},
        {u"a[*]"_s, 6, u"And 3 more."_s, u"$.a[0]"_s},
        {u"$.b[*]"_s, 6, {}, u"$.b[0]"_s},
        {u"$.s"_s, 1, {}, u"$.s"_s},
        {u"$.missing[0]"_s, 0, u"Nothing at $.missing[0] in the sample."_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const JSONSampleModel::Preview shown = JSONSampleModel::preview(c.path, answer);
        // Holds for the missing path as well: a path that reads well but matches nothing is
        // explained in the note, not reported as an error.
        EXPECT_EQ(shown.error, QString());
        // An ASSERT, because the check of the first path below calls first(), which must not be
        // called on an empty list.
        ASSERT_EQ(shown.rows.size(), c.rows);
        EXPECT_EQ(shown.note, c.note);
        if (c.rows > 0)
            EXPECT_EQ(shown.rows.first().toMap().value(u"path"_s).toString(), c.firstPath);
    }
    const QVariantMap whole = JSONSampleModel::preview(u""_s, answer).rows.first().toMap();
    EXPECT_EQ(whole.value(u"type"_s).toString(), u"object"_s);
    // The row of a string carries its bare characters, x without the JSON quotes; only the type
    // tells that it was a string.
    const QVariantMap text = JSONSampleModel::preview(u"s"_s, answer).rows.first().toMap();
    EXPECT_EQ(text.value(u"text"_s).toString(), u"x"_s);
    EXPECT_EQ(text.value(u"type"_s).toString(), u"string"_s);
    // A path that does not parse says why, and lists nothing.
    const JSONSampleModel::Preview refused = JSONSampleModel::preview(u"$..a"_s, answer);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(refused.rows.isEmpty());
}

// A rule word needs a number behind it, so a rule just picked lives in the page alone until there
// is one. The test goes through that state twice: before the first digit and after the last one is
// erased.
TEST(HTTPFields, ARulePickedWithoutANumberWaitsForTheFirstCharacter)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"http.value"_s, QString(), u"url:https://api.example.com/health path:$.status"_s));
    Page p(model);
    // With no rule word in the query the selection is the empty string, the same value that
    // picking "Changes" sends further down.
    EXPECT_EQ(p.selection(u"ruleMenu"_s), QString());
    EXPECT_EQ(p.find(u"limitField"_s), nullptr);
    p.pick(u"ruleMenu"_s, u"below"_s);
    EXPECT_EQ(model.queryText(), u"url:https://api.example.com/health path:$.status"_s);
    EXPECT_EQ(p.selection(u"ruleMenu"_s), u"below"_s);
    EXPECT_EQ(p.labelOf(u"limitField"_s), u"Number"_s);
    p.type(u"limitBox"_s, u"5"_s);
    EXPECT_EQ(model.queryText(), u"url:https://api.example.com/health path:$.status below:5"_s);
    // One backspace empties the box and takes the whole word below:5 out of the query. The menu
    // must not follow the query back to empty here, or the box would vanish while its user is
    // still typing.
    p.type(u"limitBox"_s, QString(), 1);
    EXPECT_EQ(model.queryText(), u"url:https://api.example.com/health path:$.status"_s);
    EXPECT_EQ(p.selection(u"ruleMenu"_s), u"below"_s);
    EXPECT_NE(p.find(u"limitField"_s), nullptr);
    // "Changes" hides the box and drops the rule.
    p.type(u"limitBox"_s, u"9"_s);
    p.pick(u"ruleMenu"_s, QString());
    EXPECT_EQ(model.queryText(), u"url:https://api.example.com/health path:$.status"_s);
    EXPECT_EQ(p.find(u"limitField"_s), nullptr);
}

// A query that already has a rule opens with that rule chosen, and changing the rule carries its
// value over.
TEST(HTTPFields, AnotherRuleKeepsTheNumberAndPhrasesAreEncoded)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"http.value"_s, QString(), u"url:https://api.example.com/health path:$.n above:100"_s));
    Page p(model);
    EXPECT_EQ(p.selection(u"ruleMenu"_s), u"above"_s);
    // The value 100 moves from above to equals unchanged, but the box is now labelled "Text",
    // since equals compares with any text and not just a number.
    p.pick(u"ruleMenu"_s, u"equals"_s);
    EXPECT_EQ(model.queryText(), u"url:https://api.example.com/health path:$.n equals:100"_s);
    EXPECT_EQ(p.labelOf(u"limitField"_s), u"Text"_s);
    p.pick(u"ruleMenu"_s, u"not"_s);
    // Three backspaces remove "100" before the phrase is typed. Spaces separate the words of a
    // query, so the one inside the phrase is written as "+"; the form value below shows it decoded
    // again.
    p.type(u"limitBox"_s, u"in stock"_s, 3);
    EXPECT_EQ(model.queryText(), u"url:https://api.example.com/health path:$.n not:in+stock"_s);
    EXPECT_EQ(model.form().value(u"limit"_s).toString(), u"in stock"_s);
    // The path box writes the path word.
    p.type(u"pathBox"_s, u".ok"_s);
    EXPECT_EQ(model.queryText(), u"url:https://api.example.com/health path:$.n.ok not:in+stock"_s);
}

// The page check follows the same pattern as the value rules: a check without its phrase is kept
// by the menu and not by the query.
TEST(HTTPFields, APageCheckPickedWithoutAPhraseWaitsForTheFirstCharacter)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"http.page"_s, QString(), u"url:https://shop.example.com/mug"_s));
    Page p(model);
    // A query without any check word means the check by status, so this menu has a selection from
    // the start, unlike the rule menu.
    EXPECT_EQ(p.selection(u"checkMenu"_s), u"status"_s);
    p.pick(u"checkMenu"_s, u"contains"_s);
    EXPECT_EQ(model.queryText(), u"url:https://shop.example.com/mug"_s);
    EXPECT_EQ(p.selection(u"checkMenu"_s), u"contains"_s);
    p.type(u"valueBox"_s, u"in stock"_s);
    EXPECT_EQ(model.queryText(), u"url:https://shop.example.com/mug contains:in+stock"_s);
    EXPECT_EQ(p.selection(u"checkMenu"_s), u"contains"_s);
    // Back to statuses: the phrase is cleared.
    p.pick(u"checkMenu"_s, u"status"_s);
    EXPECT_EQ(model.queryText(), u"url:https://shop.example.com/mug"_s);
    // The blank after the comma is dropped on writing, so "200, 301" becomes the single word
    // status:200,301 and does not fall apart into two words.
    p.type(u"valueBox"_s, u"200, 301"_s);
    EXPECT_EQ(model.queryText().toStdString(), "url:https://shop.example.com/mug status:200,301");
    // From statuses to a phrase check the typed text stays, as the phrase.
    p.pick(u"checkMenu"_s, u"lacks"_s);
    EXPECT_EQ(model.queryText().toStdString(), "url:https://shop.example.com/mug lacks:200,301");
}

// One page is taken through the life of a sample: loaded, narrowed by the path, hidden and shown
// again by the address, then replaced by a failure. The steps build on each other, since the typed
// keys edit whatever the step before left in the boxes.
TEST(HTTPFields, TheSampleLoadsFromTheConnectorAndFollowsTheTypedAddress)
{
    EditorHarness h;
    Service service(h);
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"http.value"_s, u"web"_s, u"url:/status path:$.items[*].state"_s));
    Page p(model);
    QQuickItem *field = p.find(u"pathField"_s);
    ASSERT_NE(field, nullptr);
    auto *sample = qvariant_cast<JSONSampleModel *>(field->property("sample"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->buttonTitle(), u"Load Sample"_s);
    EXPECT_EQ(p.find(u"samplePreview"_s), nullptr);
    QQuickItem *button = p.find(u"sampleButton"_s);
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
    // Read straight after the click with no turn of the event loop in between: the loading state
    // has to be set at once, which also closes canLoad to a second request.
    EXPECT_EQ(sample->buttonTitle(), u"Loading\u2026"_s);
    EXPECT_FALSE(sample->canLoad());
    ASSERT_TRUE(editorWaitFor([&] { return !sample->loading(); }, 10000));
    EditorPageWindow::settle();
    EXPECT_EQ(sample->failure(), QString());
    EXPECT_EQ(sample->buttonTitle(), u"Reload Sample"_s);
    ASSERT_NE(p.find(u"samplePreview"_s), nullptr);
    // The path matches the state of nine items, of which six are listed.
    EXPECT_EQ(previewPaths(sample).size(), 6);
    EXPECT_EQ(previewPaths(sample).first(), u"$.items[0].state"_s);
    EXPECT_EQ(sample->previewNote(), u"And 3 more."_s);
    // Rows are numbered from 0, so this is the sixth and last one.
    EXPECT_NE(p.find(u"previewRow_5"_s), nullptr);
    EXPECT_EQ(p.find(u"previewNote"_s)->property("text").toString(), u"And 3 more."_s);
    // The path typed narrows the preview at once, without fetching again.
    p.type(u"pathBox"_s, QString(), 9);
    EXPECT_EQ(model.form().value(u"path"_s).toString(), u"$.items"_s);
    EXPECT_EQ(previewPaths(sample), QStringList{u"$.items"_s});
    // Another address hides it; typing the address back shows it again.
    p.type(u"addressField"_s, u"x"_s);
    // "/statusx" is not the address the sample came from. The sample is hidden but kept, or
    // erasing the x could not bring it back without a request.
    EXPECT_EQ(p.find(u"samplePreview"_s), nullptr);
    EXPECT_EQ(sample->buttonTitle(), u"Load Sample"_s);
    p.type(u"addressField"_s, QString(), 1);
    EXPECT_NE(p.find(u"samplePreview"_s), nullptr);
    // A single request so far shows that narrowing the path and changing the address there and
    // back both worked on the sample already loaded.
    EXPECT_EQ(service.api.requestsTo(u"api.example.com"_s).size(), 1u);
    // A page that is no JSON: the failure replaces the preview.
    p.type(u"addressField"_s, u"/html"_s, 7);
    // Stops here if the keys went wrong, since a failure from some other address would make the
    // checks below pass for the wrong reason.
    ASSERT_EQ(model.form().value(u"url"_s).toString(), u"/html"_s);
    QMetaObject::invokeMethod(p.find(u"sampleButton"_s), "clicked");
    ASSERT_TRUE(editorWaitFor([&] { return !sample->loading(); }, 10000));
    EditorPageWindow::settle();
    EXPECT_TRUE(sample->failure().startsWith(u"Couldn't load a sample: "_s)) << sample->failure().toStdString();
    QQuickItem *failure = p.find(u"sampleFailure"_s);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->property("text").toString(), sample->failure());
    EXPECT_EQ(p.find(u"samplePreview"_s), nullptr);
}

// Uses the sample model without a page, setting by hand the editor and the address it needs.
TEST(HTTPFields, AnAddressOfSpacesLoadsNothingAndAProviderWithoutSamplesSaysSo)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"postgres.custom-sql"_s));
    JSONSampleModel sample;
    sample.setEditor(&model);
    sample.setURL(u" \t "_s);
    EXPECT_FALSE(sample.canLoad());
    sample.setURL(u"https://api.example.com/health"_s);
    // An address that is not blank is enough here, although this provider has no samples to give.
    // The refusal comes only from load(), as a failure.
    EXPECT_TRUE(sample.canLoad());
    sample.load();
    ASSERT_TRUE(editorWaitFor([&] { return !sample.loading(); }));
    EXPECT_EQ(sample.failure(), u"Couldn't load a sample: This provider reads no samples."_s);
    EXPECT_FALSE(sample.shown());
}

// The sample has to cope with its editor closing while a request is under way.
TEST(HTTPFields, ASampleArrivingAfterTheEditorClosedIsDropped)
{
    EditorHarness h;
    Service service(h);
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"http.value"_s, u"web"_s, u"url:/status"_s));
    JSONSampleModel sample;
    sample.setEditor(&model);
    sample.setURL(u"/status"_s);
    sample.load();
    // Closes right after load() with no turn of the event loop in between, so the answer cannot
    // have been delivered before the editor is gone.
    model.close();
    // Long enough for the loopback service to answer; with a short wait the checks could pass only
    // because nothing had arrived yet.
    EditorPageWindow::settle(1500);
    // A dropped answer changes nothing at all, so the sample stays in the loading state it had
    // when the editor closed.
    EXPECT_TRUE(sample.loading());
    EXPECT_FALSE(sample.shown());
    EXPECT_EQ(sample.failure(), QString());
}

TEST(EditorExamples, AChipPutsItsExampleInTheQueryAndMarksItself)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"shell.lines"_s));
    const QVariantList examples = model.queryBody()->examples();
    ASSERT_EQ(examples.size(), 2);
    const QString first = examples[0].toMap().value(u"query"_s).toString();
    const QString second = examples[1].toMap().value(u"query"_s).toString();
    // With two equal queries both chips would match the same text, and the checks of which one is
    // current would mean nothing.
    ASSERT_NE(first, second);
    // The first example also lends its title to the header, as the placeholder of a monitor not
    // yet named.
    EXPECT_EQ(model.header()->titlePlaceholder(), examples[0].toMap().value(u"title"_s).toString());
    Page p(model);
    ASSERT_NE(p.find(u"exampleChips"_s), nullptr);
    QQuickItem *chip = p.find(u"example_1"_s);
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->property("isCurrent").toBool());
    // Typed text is replaced whole; the code editor shows the example.
    p.type(u"queryEditor"_s, u"echo typed"_s);
    // A real click at the chip's centre in window coordinates, so the chip must be laid out and
    // uncovered for it to land.
    QTest::mouseClick(&p.window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
    EditorPageWindow::settle();
    EXPECT_EQ(model.queryText(), second);
    EXPECT_TRUE(chip->property("isCurrent").toBool());
    EXPECT_FALSE(p.find(u"example_0"_s)->property("isCurrent").toBool());
    EXPECT_EQ(p.find(u"queryEditor"_s)->property("text").toString(), second);
    // A trailing space is another query: no chip is current.
    model.setQueryText(second + u" "_s);
    EditorPageWindow::settle();
    EXPECT_FALSE(chip->property("isCurrent").toBool());
    // A kind without examples (the catalogue leaves out only "Mail from people") shows no row at all.
    MonitorEditorModel plain(h.services());
    ASSERT_TRUE(plain.openNew(u"gmail.senders"_s));
    EXPECT_TRUE(plain.queryBody()->examples().isEmpty());
    Page none(plain);
    EXPECT_EQ(none.find(u"exampleChips"_s), nullptr);
}

// Finding the tables runs apart from the typing, so the test waits for answers and steps the
// typing pause by hand.
TEST(EditorTablesLine, TheTablesOfTheTextArriveFromThePoolAndAnOlderAnswerIsDropped)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"fakesql.custom-sql"_s, u"main"_s, u"SELECT id FROM orders"_s));
    Page p(model);
    ASSERT_TRUE(editorWaitFor([&] { return p.find(u"tablesLine"_s) != nullptr; }));
    ASSERT_EQ(model.tables().size(), 1);
    // Compares only the end of the name, so a schema in front of it does not matter.
    EXPECT_TRUE(model.tables().first().endsWith(u"orders"_s));
    EXPECT_EQ(model.queryBody()->tables(), model.tables());
    EXPECT_EQ(p.find(u"tablesLine"_s)->property("text").toString(), u"Reads "_s + model.tables().join(u", "_s));
    // Typed text: the page hears of its tables once typing pauses.
    p.type(u"queryEditor"_s, u" JOIN customers ON true"_s);
    // Typing alone asks for nothing. Advancing the harness's delays by the pause lets the request
    // go out without waiting in real time.
    h.delays->advance(MonitorEditorModel::typingPauseMs);
    ASSERT_TRUE(editorWaitFor([&] { return model.queryBody()->tables().size() == 2; }));
    EditorPageWindow::settle();
    EXPECT_TRUE(model.queryBody()->tables().last().endsWith(u"customers"_s));
    EXPECT_EQ(p.find(u"tablesLine"_s)->property("text").toString(), u"Reads "_s + model.tables().join(u", "_s));
    // An answer asked for text changed before it arrived is never shown.
    model.setQueryText(u"SELECT 1 FROM refunds"_s);
    // Ends the pause for the refunds text, and the text changes again before the event loop runs.
    // The second advance then asks about SELECT 1, which reads no table.
    h.delays->advance(MonitorEditorModel::typingPauseMs);
    model.setQueryText(u"SELECT 1"_s);
    h.delays->advance(MonitorEditorModel::typingPauseMs);
    ASSERT_TRUE(editorWaitFor([&] { return p.find(u"tablesLine"_s) == nullptr; }));
    // Leaves time for a late answer about refunds to arrive; if it were accepted, the line would
    // come back and the checks below would fail.
    EditorPageWindow::settle(300);
    EXPECT_EQ(model.queryBody()->tables(), QStringList());
    EXPECT_EQ(p.find(u"tablesLine"_s), nullptr);
}
