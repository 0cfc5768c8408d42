// A saved token goes only to the address it was typed for: an edit that
// leaves the token blank keeps it only while the host stays the same.
// github.com and an Enterprise Server host are served by one fixture.

#include "GitHubFixture.h"
#include "Connectors/WatchDefinition.h"
#include "Services/GitHub/GitHubProvider.h"
#include "Services/GitHub/GitHubRepositories.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString retype = u"Type the token again: it is only sent to the address it was saved for."_s;

class GitHubKeptToken : public ::testing::Test {
protected:
    GitHubKeptToken()
    {
        service.routes().Get(R"(/(api/v3/)?search/issues)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"total_count":0,"incomplete_results":false,"items":[]})", "application/json");
        });
        service.start();
    }

    std::shared_ptr<GitHubProvider> provider()
    {
        return std::make_shared<GitHubProvider>(store, service.fetcher(), std::make_shared<GitHubRepositoryCache>(),
                                                [] { return GitHubTest::now(); });
    }

    void check()
    {
        WatchDefinition definition;
        definition.kind = u"github.issues"_s;
        definition.body = u"repo:acme/api is:open"_s;
        definition.connection = u"work"_s;
        provider()->run(definition, u"test"_s);
    }

    // The Authorization headers each host received.
    std::vector<std::string> tokensSentTo(const QString &host)
    {
        std::vector<std::string> out;
        for (const auto &request : service.requestsTo(host))
            out.push_back(request.header("Authorization"));
        return out;
    }

    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    WebTest::HostedServiceFixture service{QStringList{u"api.github.com"_s, u"git.acme.corp"_s}};
};

TEST_F(GitHubKeptToken, AnEditOfTheHostNeverSendsTheSavedTokenToTheNewHost)
{
    const auto p = provider();
    p->add({{u"name"_s, u"work"_s}, {u"host"_s, QString()}, {u"token"_s, GitHubTest::token}});
    check();
    EXPECT_EQ(tokensSentTo(u"api.github.com"_s), std::vector<std::string>{"Bearer " + GitHubTest::token.toStdString()});

    // Another host with the token left blank: refused, and nothing changes.
    const FormValues moved{{u"name"_s, u"work"_s}, {u"host"_s, u"git.acme.corp"_s}, {u"token"_s, QString()}};
    EXPECT_EQ(p->problemUpdating(u"work"_s, moved), retype);
    try {
        p->update(u"work"_s, moved);
        FAIL() << "the saved token was kept for another host";
    } catch (const GitHubError &error) {
        EXPECT_EQ(error.message(), retype);
        EXPECT_EQ(error.kind(), GitHubError::Kind::invalid);
    }
    EXPECT_EQ(store.connectors(u"github"_s).front().settings.value(u"host"_s), u"github.com"_s);
    check();
    EXPECT_TRUE(tokensSentTo(u"git.acme.corp"_s).empty());

    // The same host written another way keeps the token.
    for (const QString &same : {u"GitHub.com"_s, u"https://api.github.com/"_s, QString()}) {
        EXPECT_EQ(p->problemUpdating(u"work"_s, {{u"name"_s, u"work"_s}, {u"host"_s, same}, {u"token"_s, u" "_s}}),
                  std::nullopt)
            << same.toStdString();
    }

    // With the token typed again, the move is saved and the new token goes to the new host alone.
    p->update(u"work"_s, {{u"name"_s, u"work"_s}, {u"host"_s, u"git.acme.corp"_s}, {u"token"_s, u"ghe-token"_s}});
    check();
    EXPECT_EQ(tokensSentTo(u"git.acme.corp"_s), std::vector<std::string>{"Bearer ghe-token"});
    EXPECT_EQ(tokensSentTo(u"api.github.com"_s).size(), 2u);
}

TEST_F(GitHubKeptToken, AHostProblemComesBeforeTheToken)
{
    const auto p = provider();
    p->add({{u"name"_s, u"work"_s}, {u"host"_s, QString()}, {u"token"_s, GitHubTest::token}});
    EXPECT_EQ(p->problemUpdating(u"work"_s, {{u"name"_s, u"work"_s}, {u"host"_s, u"http://git.acme.corp"_s}}),
              u"Use https: the token is only ever sent over an encrypted connection."_s);
}

} // namespace
