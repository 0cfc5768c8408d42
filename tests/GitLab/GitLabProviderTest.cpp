// The GitLab connector as the app meets it: its kinds and form, saving and
// naming connectors, the kept-token rule, the sign-in test, a check through
// the provider, the context facts, and alert rows as cards and as details
// read from GitLab served on loopback.

#include "GitLabFixture.h"
#include "Connectors/WatchDefinition.h"
#include "Services/GitLab/GitLabItems.h"
#include "Services/GitLab/GitLabProvider.h"
#include "Services/GitLab/GitLabQueryForms.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

namespace {

// Each test gets its own temporary directory, connector store and loopback GitLab, so nothing
// saved in one test reaches the next. State passes between steps through the store, while
// providers are made on demand over it. A typical test sets its answers, starts the service, saves
// a connector, calls the provider, and then inspects the result and the requests that the service
// recorded.
class GitLabProviderTest : public ::testing::Test {
protected:
    // Gives a new provider on each call, all over the same store and fetcher. Tests often keep one
    // instance and save through another, so a provider that read its connectors once at
    // construction would miss them. The clock is injected as well, which keeps results independent
    // of the day the tests run.
    std::shared_ptr<GitLabProvider> provider()
    {
        return std::make_shared<GitLabProvider>(store, gitlab.fetcher(), [] { return GitLabTest::now(); });
    }
    // Goes through the provider's own add() rather than writing to the store, so the address is
    // normalised as it would be for a filled-in form. Leaving the host empty yields a gitlab.com
    // connector.
    void save(const QString &name, const QString &host = {})
    {
        provider()->add({{u"name"_s, name}, {u"host"_s, host}, {u"token"_s, GitLabTest::token}});
    }
    // Leaving the connection unset hands the choice of connector to the provider; a name asks for
    // that one and fails if it is not saved.
    WatchDefinition definition(const QString &kind, const QString &body, std::optional<QString> connection = {})
    {
        WatchDefinition d;
        d.kind = kind;
        d.body = body;
        d.connection = std::move(connection);
        return d;
    }
    // Adds one entry for each request recorded for the host, whatever its header holds. An empty
    // result therefore proves that the host was never contacted, and the size counts the requests.
    std::vector<std::string> tokensSentTo(const QString &host)
    {
        std::vector<std::string> out;
        for (const auto &request : gitlab.service.requestsTo(host))
            out.push_back(request.header("PRIVATE-TOKEN"));
        return out;
    }

    QTemporaryDir home;
    // The path comes from home, so home has to be declared first: members are initialised in
    // declaration order and destroyed in reverse.
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    GitLabTest::Fixture gitlab;
};

TEST_F(GitLabProviderTest, OffersSixKindsAndTheForm)
{
    const auto p = provider();
    QStringList ids;
    for (const MonitorKind &kind : p->monitorKinds()) {
        ids.append(kind.id);
        EXPECT_EQ(kind.provider, u"gitlab"_s);
        // Every example runs as written.
        EXPECT_EQ(p->queryProblem(kind.id, kind.queryPlaceholder), std::nullopt) << kind.id.toStdString();
    }
    // QStringList equality is ordered, so this fixes the sequence in which the kinds are offered
    // as well as the set of them.
    EXPECT_EQ(ids, (QStringList{u"gitlab.review-requests"_s, u"gitlab.merge-requests"_s, u"gitlab.issues"_s,
                                u"gitlab.pipelines"_s, u"gitlab.releases"_s, u"gitlab.todos"_s}));
    // A tag name can repeat across projects, so a release row is told apart by the project and the
    // tag together.
    EXPECT_EQ(GitLabProvider::releases().identityColumns, (QStringList{u"PROJECT"_s, u"TAG"_s}));
    QStringList fields;
    // Joining id and group lets one comparison cover the order of the form and the section each
    // field sits in.
    for (const ConnectorField &field : p->fields())
        fields.append(field.id + u':' + field.group);
    EXPECT_EQ(fields, (QStringList{u"host:Account"_s, u"name:Account"_s, u"token:Access"_s}));
    EXPECT_EQ(p->queryProblem(u"gitlab.wiki"_s, QString()), u"gitlab.wiki is not a GitLab monitor type this version runs."_s);
    // The term ref:main is a valid one, but a pipelines query has no default project, so it is
    // refused until one is named.
    EXPECT_EQ(p->queryProblem(u"gitlab.pipelines"_s, u"ref:main"_s),
              u"Name a project: project:group/name, then optionally ref:, source: or status:."_s);
}

// Follows two addresses from the form into the saved settings, then sends forms with one fault
// each to see which sentence comes back. Here p exists before either connector is saved, so its
// list has to come from the store at the time of the call.
TEST_F(GitLabProviderTest, SavesTheAddressNamesConnectorsAndChecksFieldsInOrder)
{
    const auto p = provider();
    save(u"work"_s);
    save(u"acme"_s, u"https://Git.Acme.test:8443/gitlab/"_s);
    const auto saved = store.connectors(u"gitlab"_s);
    // Fatal on purpose: the lines below index saved[1], which would be out of range if a save had
    // failed.
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].settings.value(u"host"_s), u"gitlab.com"_s);
    EXPECT_EQ(saved[0].settings.value(u"api"_s), u"https://gitlab.com/api/v4"_s);
    EXPECT_EQ(saved[1].settings.value(u"api"_s), u"https://git.acme.test:8443/gitlab/api/v4"_s);
    EXPECT_EQ(p->connectors()[1].detail, u"git.acme.test:8443/gitlab"_s);

    // The form has no token either, yet the sentence is about the address, so the address is
    // checked before the token.
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"x"_s}, {u"host"_s, u"http://git.acme.test"_s}}),
              u"Use https: the token is only ever sent over an encrypted connection."_s);
    // Whitespace inside a token is a problem, in contrast to the padding around the one below.
    EXPECT_TRUE(p->problemAdding({{u"name"_s, u"x"_s}, {u"token"_s, u"a b"_s}}).has_value());
    // The line breaks and spaces around this token are tolerated, so checking gets as far as the
    // name. Work collides with the saved work because names are compared without regard to case,
    // and the sentence repeats the spelling that was typed.
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"Work"_s}, {u"token"_s, u"\n glpat-x \n"_s}}),
              u"A connector named Work already exists."_s);

    // Pairs of typed host and suggested name. An empty or unusable address falls back to gitlab.
    // For gitlab.acme-corp.com/gitlab the path and the .com ending go, and the dot and hyphen turn
    // into underscores, giving gitlab_acme_corp. In the last pair the port is dropped and gitlab
    // appears once, as the prefix.
    const QList<std::pair<QString, QString>> names{
        {u""_s, u"gitlab"_s},          {u"gitlab.com"_s, u"gitlab"_s},
        {u"http://x"_s, u"gitlab"_s},  {u"gitlab.acme-corp.com/gitlab"_s, u"gitlab_acme_corp"_s},
        {u"git.gitlab.www:8443"_s, u"gitlab_git"_s},
    };
    for (const auto &[host, name] : names)
        EXPECT_EQ(p->suggestedName({{u"host"_s, host}}), name) << host.toStdString();
}

// An empty token field on an edit means keep the saved token. That is accepted while the address
// stays the same and refused once it changes, because the saved token would then travel to a
// different server.
TEST_F(GitLabProviderTest, AKeptTokenGoesOnlyWhereItWasTypedFor)
{
    // The optional gitlab/ part lets one answer serve both addresses. A token sent to the wrong
    // host would then get a normal reply and show up in the recorded requests, instead of being
    // hidden by a failed call.
    gitlab.answer(R"(/(gitlab/)?api/v4/todos)", "[]");
    gitlab.start();
    const auto p = provider();
    save(u"work"_s);
    p->run(definition(u"gitlab.todos"_s, QString(), u"work"_s), u"t"_s);
    // A new host with the token left blank, the combination that has to be refused.
    const FormValues moved{{u"name"_s, u"work"_s}, {u"host"_s, u"git.acme.test:8443/gitlab"_s}, {u"token"_s, QString()}};
    EXPECT_EQ(p->problemUpdating(u"work"_s, moved), TokenConnectorProvider::retypeSentence());
    EXPECT_THROW(p->update(u"work"_s, moved), GitLabError);
    // Runs again after the refused update to show that it changed nothing: gitlab.com now has two
    // requests, one from each run, and the other host has none.
    p->run(definition(u"gitlab.todos"_s, QString(), u"work"_s), u"t"_s);
    EXPECT_TRUE(tokensSentTo(u"git.acme.test"_s).empty());
    EXPECT_EQ(tokensSentTo(u"gitlab.com"_s).size(), 2u);
    // The same address written another way keeps it.
    p->update(u"work"_s, {{u"name"_s, u"work"_s}, {u"host"_s, u"HTTPS://www.gitlab.com/"_s}, {u"token"_s, QString()}});
    // A new address with the token typed again moves it.
    p->update(u"work"_s, {{u"name"_s, u"work"_s}, {u"host"_s, u"git.acme.test:8443/gitlab"_s}, {u"token"_s, GitLabTest::token}});
    p->run(definition(u"gitlab.todos"_s, QString(), u"work"_s), u"t"_s);
    // The /gitlab prefix shows that the new address is in use. The rest is what an empty to-do
    // query turns into: pending items, 100 to a page.
    EXPECT_EQ(gitlab.targets().back(), "/gitlab/api/v4/todos?state=pending&per_page=100");
}

// The sign-in test makes two requests, one for the user and one for the token's own record. The
// first host answers both; the second answers 404 for the token record, which must shorten the
// summary and not fail the test.
TEST_F(GitLabProviderTest, TheSignInTestNamesTheUserTheHostAndTheToken)
{
    gitlab.answer("/api/v4/user", R"({"id":1,"username":"ann","name":"Ann Lee"})");
    gitlab.answer("/api/v4/personal_access_tokens/self", R"({"scopes":["read_user"],"expires_at":null})");
    gitlab.answer("/gitlab/api/v4/user", R"({"username":"bob"})");
    gitlab.answer("/gitlab/api/v4/personal_access_tokens/self", R"({"message":"404 Not Found"})", 404);
    gitlab.start();
    const auto p = provider();
    // No host is given, so gitlab.com is used. The token has read_user but not read_api, which
    // adds the advice line, and a null expires_at reads as never expires.
    EXPECT_EQ(p->test({{u"token"_s, GitLabTest::token}}).summary,
              (QStringList{u"ann \u00B7 Ann Lee"_s, u"gitlab.com"_s, u"scopes: read_user"_s,
                           u"Monitors need the read_api scope: create a token with it."_s, u"never expires"_s}));
    // The user has no display name, so the line is the username alone. Without a token record
    // there is nothing to say about scopes or expiry, and those lines are left out.
    EXPECT_EQ(p->test({{u"host"_s, u"git.acme.test:8443/gitlab"_s}, {u"token"_s, GitLabTest::token}}).summary,
              (QStringList{u"bob"_s, u"git.acme.test:8443/gitlab"_s}));
    // Nothing is saved, and the address is read before the token.
    EXPECT_TRUE(store.connectors(u"gitlab"_s).isEmpty());
    EXPECT_THROW(p->test({{u"host"_s, u"http://x"_s}}), GitLabError);
}

TEST_F(GitLabProviderTest, RunsThroughTheKindTableAndKeepsTruncation)
{
    // Builds a JSON array of 100 issues that differ only in id. The comma goes before each element
    // but the first, so the closing bracket can be appended as it is.
    std::string page = "[";
    for (int i = 0; i < 100; ++i)
        page += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i + 1) + ",\"iid\":1,\"project_id\":1}";
    // A full page whose X-Next-Page header names page 2 tells the provider that more rows exist
    // than it returns.
    gitlab.answer("/api/v4/issues", page + "]", 200, {{"X-Next-Page", "2"}});
    gitlab.start();
    const auto p = provider();
    // A bad query is reported before the connector is looked for.
    try {
        p->run(definition(u"gitlab.issues"_s, u"scope:all"_s), u"t"_s);
        // FAIL() records a fatal failure and returns from the test. It throws no GitLabError, so
        // the handler below cannot mistake a missing exception for the expected one.
        FAIL();
    } catch (const GitLabError &error) {
        EXPECT_EQ(error.message(), u"scope:all needs a project: name one or more with project:group/name."_s);
    }
    try {
        // An empty body is a valid issues query, so this run gets past the query check and stops
        // at the connector lookup.
        p->run(definition(u"gitlab.issues"_s, QString()), u"t"_s);
        FAIL();
    } catch (const GitLabError &error) {
        EXPECT_EQ(error.message(), u"No GitLab connector yet. Add one in Settings \u203A Connectors."_s);
    }
    save(u"work"_s);
    save(u"home"_s);
    try {
        // A name that is not saved is an error even though other connectors exist; it does not
        // fall back to one of them. The sentence lists the saved names in the order they were
        // added.
        p->run(definition(u"gitlab.issues"_s, QString(), u"other"_s), u"t"_s);
        FAIL();
    } catch (const GitLabError &error) {
        EXPECT_EQ(error.message(), u"No GitLab connector named \"other\". Available: work, home."_s);
    }
    // With two connectors saved and none named, the provider still picks one. Both have the same
    // address, so the result does not depend on which.
    const QueryAnswer answer = p->run(definition(u"gitlab.issues"_s, QString()), u"t"_s);
    EXPECT_EQ(answer.result.rows.size(), 100);
    // Truncation travels as a flag on the result and not as a warning, so the warnings stay empty.
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_TRUE(answer.warnings.isEmpty());
}

TEST_F(GitLabProviderTest, ASavedConnectorWithoutAnHTTPSAPIIsRefused)
{
    // Written by hand because the form refuses http addresses, so add() could not produce this
    // record. The store object already exists here, which means the file has to be read on use and
    // not when the store is constructed.
    QFile file(home.filePath(u"connectors.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"isDefault":true,"name":"old","provider":"gitlab","settings":{"api":"http://gitlab.com/api/v4","host":"gitlab.com"}}])");
    // Closing flushes QFile's buffer; until then the provider could read an empty or partial file.
    file.close();
    const auto p = provider();
    // Listing does not throw on a bad record. The connector stays visible with its problem and its
    // host, so it can still be found and edited.
    EXPECT_EQ(p->connectors().front().problem, u"Its API address is missing or not https."_s);
    EXPECT_EQ(p->connectors().front().detail, u"gitlab.com"_s);
    try {
        // Using the connector does throw, before any request. The sentence names it and then
        // repeats the listed problem with a small first letter.
        p->client(std::nullopt);
        FAIL();
    } catch (const GitLabError &error) {
        EXPECT_EQ(error.message(), u"GitLab connector \"old\": its API address is missing or not https."_s);
    }
}

TEST_F(GitLabProviderTest, DescribesEachKindsQueryAsFacts)
{
    const auto p = provider();
    // Flattens each fact to label=value, so that labels, values and their order are compared at
    // once.
    const auto facts = [&](const QString &kind, const QString &body) {
        QStringList out;
        for (const ItemDetailFact &fact : p->context(definition(kind, body)))
            out.append(fact.label + u'=' + fact.value);
        return out;
    };
    // With no project the plural label covers every project. Scope, state and labels are joined
    // into one value, and several labels are separated by commas.
    EXPECT_EQ(facts(u"gitlab.merge-requests"_s, u"scope:authored state:merged label:bug label:ui"_s),
              (QStringList{u"Projects=Every project"_s, u"Watching=Yours \u00B7 Merged \u00B7 bug, ui"_s}));
    // A review-requests query always describes waiting reviews, so the state:closed term leaves no
    // trace in the facts. A single project switches to the singular label.
    EXPECT_EQ(facts(u"gitlab.review-requests"_s, u"scope:reviews state:closed project:acme/api -is:draft"_s),
              (QStringList{u"Project=acme/api"_s, u"Watching=Waiting for your review \u00B7 No drafts"_s}));
    // A line break separates terms just as a space does. No status is given, so the default,
    // Failed, is what gets described.
    EXPECT_EQ(facts(u"gitlab.pipelines"_s, u"project:a/b\nproject:c/d source:merge_request_event"_s),
              (QStringList{u"Projects=a/b, c/d"_s, u"Watching=Failed \u00B7 Merge request event"_s}));
    EXPECT_EQ(facts(u"gitlab.releases"_s, u"project:a/b is:tag"_s),
              (QStringList{u"Project=a/b"_s, u"Watching=New tags"_s}));
    // For to-dos the state is worked into the label and not the value, and a missing action filter
    // reads as Every action.
    EXPECT_EQ(facts(u"gitlab.todos"_s, u"state:done"_s), QStringList{u"Done to-dos=Every action"_s});
    // Types come out in a fixed order: issue was typed before merge_request but is listed after
    // it.
    EXPECT_EQ(facts(u"gitlab.todos"_s, u"action:mentioned,build_failed type:issue,merge_request"_s),
              (QStringList{u"To-dos=Mentioned, Build failed"_s, u"On=Merge request, Issue"_s}));
    // A kind without a description of its own falls back to the raw query under the label Query,
    // or Defaults when the query is empty.
    EXPECT_EQ(facts(u"gitlab.wiki"_s, QString()), QStringList{u"Query=Defaults"_s});
    // A body that cannot be parsed takes the same fallback, with each run of line breaks reduced
    // to one space.
    EXPECT_EQ(facts(u"gitlab.releases"_s, u"foo\n\nbar\n"_s), QStringList{u"Query=foo bar"_s});
}

// A form reads a query into fields and writes it back in canonical form: terms in a fixed order
// and some defaults left out. A query it cannot represent gives no form at all, which avoids
// dropping terms silently.
TEST(GitLabForms, ReadAndWriteQueries)
{
    auto changes = GitLabChangesForm::fromQuery(u"-is:draft project:acme/api state:merged scope:authored"_s);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->query(), u"scope:authored state:merged project:acme/api -is:draft"_s);
    // The default state opened is not written, while the scope, which was missing, is written as
    // assigned.
    EXPECT_EQ(GitLabChangesForm::fromQuery(u"state:opened"_s)->query(), u"scope:assigned"_s);
    // Both an unknown value for a known key and an unknown key make the whole query unreadable to
    // the form.
    EXPECT_FALSE(GitLabChangesForm::fromQuery(u"scope:mine"_s));
    EXPECT_FALSE(GitLabChangesForm::fromQuery(u"repo:x"_s));
    EXPECT_EQ(GitLabPipelinesForm::fromQuery(u"status:success ref:main project:acme/api"_s)->query(),
              u"project:acme/api ref:main status:success"_s);
    // The default status failed is dropped, which leaves nothing to write. The form accepts this
    // query without a project.
    EXPECT_EQ(GitLabPipelinesForm::fromQuery(u"status:failed"_s)->query(), QString());
    EXPECT_FALSE(GitLabPipelinesForm::fromQuery(u"is:tag"_s));
    EXPECT_EQ(GitLabReleasesForm::fromQuery(u"project:acme/api project:acme/web is:tag"_s)->query(),
              u"project:acme/api project:acme/web is:tag"_s);
    EXPECT_TRUE(GitLabReleasesForm::fromQuery(u"project:acme"_s));
    EXPECT_FALSE(GitLabReleasesForm::fromQuery(u"foo"_s));
    // Actions are written in the form's own order, so mentioned,assigned comes back as
    // assigned,mentioned.
    EXPECT_EQ(GitLabTodosForm::fromQuery(u"state:done action:mentioned,assigned type:issue"_s)->query(),
              u"state:done action:assigned,mentioned type:issue"_s);
    // Unlike the merge request form, this one writes its default state out.
    EXPECT_EQ(GitLabTodosForm().query(), u"state:pending"_s);
}

TEST(GitLabCards, BuildItemsFromRowsAlone)
{
    // No fetcher is supplied, so item() has to build every card from the row it is given.
    const GitLabProvider p(LocalConnectorStore(QString(), std::make_shared<MemorySecretStore>()), nullptr);
    const auto card = [&](const QString &kind, const QHash<QString, QString> &row) { return p.item(row, kind); };

    // The row has no TYPE, so the kind alone gives the ! reference. DRAFT supplies the state, and
    // the blank entry between the commas is skipped, leaving two assignees.
    auto review = card(u"gitlab.review-requests"_s, {{u"PROJECT"_s, u"acme/api"_s}, {u"NUMBER"_s, u"42"_s},
                                                     {u"DRAFT"_s, u"true"_s}, {u"ASSIGNEES"_s, u"ann, ,bob"_s}});
    ASSERT_TRUE(review);
    EXPECT_EQ(review->reference, u"acme/api!42"_s);
    EXPECT_EQ(review->state, u"Draft"_s);
    EXPECT_EQ(review->assignees.size(), 2);
    auto closed = card(u"gitlab.merge-requests"_s, {{u"PROJECT"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s},
                                                    {u"TYPE"_s, u"merge request"_s}, {u"STATE"_s, u"closed"_s},
                                                    {u"BRANCH"_s, u"feature/x"_s}, {u"TARGET"_s, u"main"_s}});
    // A closed merge request has the failed tone, while the closed issue below has the plain
    // closed one.
    EXPECT_EQ(closed->tone, Tone::failed);
    EXPECT_EQ(closed->facts.value(0).value, u"feature/x \u2192 main"_s);
    // The BRANCH value is ignored because branches belong to merge requests; the issue ends up
    // with no facts.
    auto issue = card(u"gitlab.issues"_s, {{u"PROJECT"_s, u"a/b"_s}, {u"NUMBER"_s, u"7"_s}, {u"TYPE"_s, u"issue"_s},
                                           {u"STATE"_s, u"closed"_s}, {u"BRANCH"_s, u"x"_s}});
    EXPECT_EQ(issue->reference, u"a/b#7"_s);
    EXPECT_EQ(issue->tone, Tone::closed);
    EXPECT_TRUE(issue->facts.isEmpty());
    // Without a NUMBER there is nothing to refer to, so no card is made.
    EXPECT_FALSE(card(u"gitlab.issues"_s, {{u"PROJECT"_s, u"a/b"_s}}));

    auto pipeline = card(u"gitlab.pipelines"_s, {{u"PROJECT"_s, u"a/b"_s}, {u"REF"_s, u"refs/tags/rel-2"_s},
                                                 {u"STATUS"_s, u"waiting_for_resource"_s}, {u"SOURCE"_s, u"merge_request_event"_s}});
    // A pipeline row without an ID still gets a card; its reference simply ends at the # sign.
    EXPECT_EQ(pipeline->reference, u"a/b \u00B7 pipeline #"_s);
    EXPECT_EQ(pipeline->title, u"Pipeline on rel-2"_s);
    EXPECT_EQ(pipeline->state, u"Waiting for resource"_s);
    EXPECT_EQ(pipeline->tone, Tone::progress);
    // One prefix is removed and no more, so a branch that is really called refs/tags/x keeps its
    // name.
    EXPECT_EQ(GitLabItems::shortRef(u"refs/heads/refs/tags/x"_s), u"refs/tags/x"_s);
    EXPECT_EQ(GitLabItems::pipelineState(u"manual"_s), (CodeHosting::State{u"Manual"_s, Tone::warning}));
    // Status matching is case-sensitive: Failed with a capital is not recognised and gets the
    // neutral tone.
    EXPECT_EQ(GitLabItems::pipelineState(u"Failed"_s).second, Tone::neutral);

    auto release = card(u"gitlab.releases"_s, {{u"PROJECT"_s, u"a/b"_s}, {u"TAG"_s, u"1.0"_s}, {u"KIND"_s, u"Tag"_s}});
    EXPECT_EQ(release->state, u"Published"_s);
    // Gaps are filled from what is left: GitLab stands in for the missing project, and the action
    // supplies both the title and the failed tone.
    auto todo = card(u"gitlab.todos"_s, {{u"ACTION"_s, u"build_failed"_s}, {u"TYPE"_s, u"Commit"_s}, {u"NUMBER"_s, u"3"_s}});
    EXPECT_EQ(todo->reference, u"GitLab#3"_s);
    EXPECT_EQ(todo->title, u"Build failed"_s);
    EXPECT_EQ(todo->tone, Tone::failed);
    EXPECT_FALSE(card(u"gitlab.wiki"_s, {{u"ACTION"_s, u"x"_s}}));
}

TEST_F(GitLabProviderTest, OpensDetailsFromGitLab)
{
    // Notes are served newest first, ids 8 down to 1, followed by one system note. The trailing
    // comma after each user note is valid because the system note closes the array.
    std::string notes = "[";
    for (int i = 8; i >= 1; --i)
        notes += "{\"id\":" + std::to_string(i) + ",\"body\":\"note " + std::to_string(i) + "\",\"system\":false},";
    notes += R"({"id":99,"body":"changed","system":true}])";
    // Several fallbacks sit in this answer: description_html is only whitespace, so the body is
    // made from description, and the avatar address is plain http, so no avatar is shown.
    gitlab.answer("/api/v4/projects/42/merge_requests/7", R"({"title":"Fix","state":"opened","draft":false,
        "web_url":"https://gitlab.com/acme/api/-/merge_requests/7","author":{"username":"ann","avatar_url":"http://x/a.png"},
        "reviewers":[{"username":"bob"},{"username":"cy"}],"labels":["bug"],"source_branch":"f","target_branch":"main",
        "detailed_merge_status":"not_approved","head_pipeline":{"status":"failed"},"user_notes_count":8,
        "description":"Hello","description_html":"  \n","references":{"full":"acme/api!7"}})");
    gitlab.answer("/api/v4/projects/42/merge_requests/7/notes", notes);
    gitlab.answer("/api/v4/projects/42/issues/3", R"({"title":"Bug","state":"closed"})");
    gitlab.answer("/api/v4/projects/42/issues/3/notes", "[]");
    gitlab.answer("/api/v4/projects/42/pipelines/900", R"({"status":"failed","ref":"main","duration":3725})");
    // The first job name needs HTML escaping, and the empty object checks that a job without any
    // fields is still listed, under the name job.
    gitlab.answer("/api/v4/projects/42/pipelines/900/jobs",
                  R"([{"name":"a<b","stage":"test","failure_reason":"x_y","allow_failure":true},{}])");
    // The slash in the project path is encoded as %2F so that GitLab reads acme/api as one path
    // segment. The blank name makes the tag the title.
    gitlab.answer("/api/v4/projects/acme%2Fapi/releases/1.2.0",
                  R"({"tag_name":"1.2.0","name":" ","upcoming_release":true,"assets":{"count":0},"description":"Notes"})");
    gitlab.answer("/api/v4/projects/acme%2Fapi/releases/missing", R"({"message":"404 Not Found"})", 404);
    gitlab.start();
    save(u"work"_s);
    const auto p = provider();

    const ItemDetail change = p->detail({{u"PROJECT_ID"_s, u"42"_s}, {u"NUMBER"_s, u"7"_s}}, u"gitlab.merge-requests"_s, {});
    EXPECT_EQ(change.reference, u"acme/api!7"_s);
    EXPECT_EQ(change.state, u"Open"_s);
    // Five of the eight user notes are kept, the newest ones, and turned round to read oldest
    // first: ids 4 to 8. The system note is left out, and the count still comes from
    // user_notes_count.
    ASSERT_EQ(change.comments.size(), 5);
    EXPECT_EQ(change.comments.front().id, u"4"_s);
    EXPECT_EQ(change.comments.back().id, u"8"_s);
    EXPECT_EQ(change.commentCount, 8);
    EXPECT_EQ(change.bodyHTML, u"<p>Hello</p>"_s);
    EXPECT_FALSE(change.author->avatar);
    QStringList labels;
    for (const auto &fact : change.facts)
        labels.append(fact.label + u'=' + fact.value);
    EXPECT_EQ(labels, (QStringList{u"Branch=f \u2192 main"_s, u"Merge status=Not approved"_s, u"Pipeline=Failed"_s,
                                   u"Reviewers=bob, cy"_s}));
    EXPECT_TRUE(change.isLive);

    const ItemDetail issue = p->detail({{u"PROJECT_ID"_s, u"42"_s}, {u"NUMBER"_s, u"3"_s}, {u"TYPE"_s, u"issue"_s}},
                                       u"gitlab.issues"_s, {});
    // Neither the answer nor the row names the project path, so the reference falls back to the
    // numeric project id.
    EXPECT_EQ(issue.reference, u"42#3"_s);
    EXPECT_EQ(issue.tone, Tone::closed);

    const ItemDetail pipeline = p->detail({{u"PROJECT_ID"_s, u"42"_s}, {u"ID"_s, u"900"_s}}, u"gitlab.pipelines"_s, {});
    EXPECT_EQ(pipeline.reference, u"42 \u00B7 pipeline #900"_s);
    EXPECT_EQ(pipeline.bodyHTML, u"<p>Failed jobs</p><ul><li><strong>a&lt;b</strong> \u00B7 test \u00B7 X y \u00B7 "
                                 u"allowed to fail</li><li><strong>job</strong></li></ul>"_s);
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds; the seconds are dropped.
    EXPECT_EQ(pipeline.facts.last().value, u"1h 2m"_s);

    const ItemDetail release = p->detail({{u"PROJECT"_s, u"acme/api"_s}, {u"TAG"_s, u"1.2.0"_s}}, u"gitlab.releases"_s, {});
    EXPECT_EQ(release.title, u"1.2.0"_s);
    EXPECT_EQ(release.state, u"Pre-release"_s);
    EXPECT_EQ(release.facts.size(), 1);

    // A to-do on an issue opens the issue; one on a commit is its card, with no request.
    const auto before = gitlab.targets().size();
    const ItemDetail todoIssue = p->detail({{u"ACTION"_s, u"mentioned"_s}, {u"TYPE"_s, u"Issue"_s},
                                            {u"PROJECT_ID"_s, u"42"_s}, {u"NUMBER"_s, u"3"_s}},
                                           u"gitlab.todos"_s, {});
    EXPECT_EQ(todoIssue.facts.first().label, u"To-do"_s);
    EXPECT_EQ(todoIssue.facts.first().value, u"Mentioned"_s);
    // Two more requests: the issue and its notes.
    EXPECT_EQ(gitlab.targets().size(), before + 2);
    // The connector nobody is not saved, so looking it up would throw. Getting a detail back, with
    // the request count unchanged, shows that neither the lookup nor a fetch took place.
    const ItemDetail todoCommit = p->detail({{u"ACTION"_s, u"build_failed"_s}, {u"TYPE"_s, u"Commit"_s},
                                             {u"PROJECT_ID"_s, u"42"_s}, {u"NUMBER"_s, u"3"_s}},
                                            u"gitlab.todos"_s, u"nobody"_s);
    EXPECT_TRUE(todoCommit.isLive);
    EXPECT_EQ(gitlab.targets().size(), before + 2);

    // Catches the base error type, since the sentence may come from more than one kind of error.
    // When nothing is thrown it returns an empty string, which matches none of the expected
    // sentences.
    const auto sentence = [&](const QHash<QString, QString> &row, const QString &kind) {
        try {
            p->detail(row, kind, {});
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return QString();
    };
    const QString rowSentence = u"This alert's row does not say which GitLab item it is."_s;
    EXPECT_EQ(sentence({{u"PROJECT_ID"_s, u"0"_s}, {u"NUMBER"_s, u"7"_s}}, u"gitlab.review-requests"_s), rowSentence);
    EXPECT_EQ(sentence({{u"PROJECT_ID"_s, u"-3"_s}, {u"NUMBER"_s, u"7"_s}}, u"gitlab.review-requests"_s), rowSentence);
    // The row's values end up in the request path. A tag with ../ segments would point at a
    // different endpoint, so it is refused, and so is the plain slash in rc/1 below.
    EXPECT_EQ(sentence({{u"PROJECT"_s, u"acme/api"_s}, {u"TAG"_s, u"../../user"_s}}, u"gitlab.releases"_s), rowSentence);
    EXPECT_EQ(sentence({{u"PROJECT"_s, u"acme/api"_s}, {u"TAG"_s, u"rc/1"_s}}, u"gitlab.releases"_s), rowSentence);
    EXPECT_EQ(sentence({{u"TYPE"_s, u"Issue"_s}}, u"gitlab.todos"_s), rowSentence);
    EXPECT_EQ(sentence({}, u"gitlab.wiki"_s), u"gitlab.wiki is not a GitLab monitor type this version runs."_s);
    // The sentence is put together from the project, the shared not-found text and GitLab's own
    // message with its leading 404 removed.
    EXPECT_EQ(sentence({{u"PROJECT"_s, u"acme/api"_s}, {u"TAG"_s, u"missing"_s}}, u"gitlab.releases"_s),
              u"acme/api: "_s + HTTPFetchError::notFound().message() + u" GitLab says: Not Found."_s);
    // Two requests for the issue and one for the missing release. The refused rows sent nothing,
    // because a row is checked before it is fetched.
    EXPECT_EQ(gitlab.targets().size(), before + 3);
}

} // namespace
