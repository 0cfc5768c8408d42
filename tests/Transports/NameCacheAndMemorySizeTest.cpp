// The two small shared helpers of the connectors. They live in
// core/Connectors; their tests sit here beside the other local helpers.
#include "Connectors/MemorySize.h"
#include "Connectors/NameCache.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Names are filed under id, thing and owner together. The lookups after the first change exactly
// one of these at a time (owner, thing, then id), and each must miss.
TEST(NameCache, RemembersPerOwnerAndThing)
{
    NameCache cache;
    const NameCache::Thing project{QStringLiteral("linear.project")};
    const NameCache::Thing team{QStringLiteral("linear.team")};
    cache.rememberIfAbsent(QStringLiteral("Roadmap"), QStringLiteral("p1"), project, QStringLiteral("work"));
    EXPECT_EQ(cache.name(QStringLiteral("p1"), project, QStringLiteral("work")), QStringLiteral("Roadmap"));
    EXPECT_EQ(cache.name(QStringLiteral("p1"), project, QStringLiteral("home")), std::nullopt);
    EXPECT_EQ(cache.name(QStringLiteral("p1"), team, QStringLiteral("work")), std::nullopt);
    EXPECT_EQ(cache.name(QStringLiteral("p2"), project, QStringLiteral("work")), std::nullopt);

    // The first name learned wins.
    cache.rememberIfAbsent(QStringLiteral("Renamed"), QStringLiteral("p1"), project, QStringLiteral("work"));
    EXPECT_EQ(cache.name(QStringLiteral("p1"), project, QStringLiteral("work")), QStringLiteral("Roadmap"));

    // Absent or empty names and ids change nothing.
    const std::optional<QString> none;
    // The same id, p3, serves both the absent and the empty name, so the single lookup of p3 below
    // covers the two cases.
    cache.rememberIfAbsent(none, QStringLiteral("p3"), project, QStringLiteral("work"));
    cache.rememberIfAbsent(QString(), QStringLiteral("p3"), project, QStringLiteral("work"));
    cache.rememberIfAbsent(QStringLiteral("Name"), none, project, QStringLiteral("work"));
    cache.rememberIfAbsent(QStringLiteral("Name"), QString(), project, QStringLiteral("work"));
    EXPECT_EQ(cache.name(QStringLiteral("p3"), project, QStringLiteral("work")), std::nullopt);
    EXPECT_EQ(cache.name(QString(), project, QStringLiteral("work")), std::nullopt);

    // Comparing addresses shows that shared() hands out one object, not equal copies.
    EXPECT_EQ(&NameCache::shared(), &NameCache::shared());
}

TEST(NameCache, SharedAcrossThreads)
{
    NameCache cache;
    const NameCache::Thing job{QStringLiteral("job")};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it, while the cache and the
        // thing are shared by reference and outlive the threads.
        threads.emplace_back([&cache, &job, t] {
            // The threads use the same 500 ids, so they compete for each entry. Which "by N" name
            // wins depends on timing, so the check at the end asks only that some name is there.
            for (int i = 0; i < 500; ++i)
                cache.rememberIfAbsent(QStringLiteral("by %1").arg(t), QString::number(i), job, QStringLiteral("o"));
        });
    }
    // Joining comes before the lookups so that all writes are done, and a thread destroyed while
    // still joinable would terminate the process.
    for (auto &thread : threads)
        thread.join();
    for (int i = 0; i < 500; ++i)
        EXPECT_TRUE(cache.name(QString::number(i), job, QStringLiteral("o")).has_value());
}

TEST(MemorySize, Text)
{
    const double mb = 1048576.0;
    const double gb = 1073741824.0;
    // One decimal is shown below 10 and none from 10 up, and a trailing ".0" is dropped: 9.96 MB
    // rounds to 10.0 and reads "10 MB". The unit is chosen before rounding, so 1023.6 MB becomes
    // "1024 MB", not "1 GB". 2.05 has no exact binary form and lies just under the tie, hence "2
    // GB".
    const struct {
        double bytes;
        const char *text;
    } cases[] = {
        {0, "0 MB"},           {1.5 * mb, "1.5 MB"}, {0.04 * mb, "0 MB"},    {9.96 * mb, "10 MB"},
        {10 * mb, "10 MB"},    {512 * mb, "512 MB"}, {10.5 * mb, "11 MB"},   {1023.6 * mb, "1024 MB"},
        {gb, "1 GB"},          {1.25 * gb, "1.2 GB"}, {1.35 * gb, "1.4 GB"}, {16 * gb, "16 GB"},
        {2.05 * gb, "2 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MemorySize::text(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(MemorySize, Bytes)
{
    const double mb = 1048576.0;
    const double gb = 1073741824.0;
    const struct {
        const char *text;
        // An empty optional marks text that must be refused: another unit or none, a zero amount,
        // a sign, spaces, two points, or a point without digits. Digits may be missing on one side
        // of the point, so ".5gib" and "5.m" count.
        std::optional<double> bytes;
    } cases[] = {
        {"512mb", 512 * mb},  {"512MiB", 512 * mb}, {"512M", 512 * mb}, {"1.5g", 1.5 * gb}, {"2GB", 2 * gb},
        {".5gib", 0.5 * gb},  {"5.m", 5 * mb},
        {"512 mb", {}},       {"512kb", {}},        {"512", {}},         {"0mb", {}},        {"0.0g", {}},
        {"mb", {}},           {"1.2.3mb", {}},      {".mb", {}},         {"512mb ", {}},     {"-5mb", {}},
        {"\u0663mb", {}},     {"", {}},
    };
    // Decoding as UTF-8 keeps the Arabic digit three a single character, which must be refused
    // although Unicode calls it a digit.
    for (const auto &c : cases)
        EXPECT_EQ(MemorySize::bytes(QString::fromUtf8(c.text)), c.bytes) << c.text;
}
