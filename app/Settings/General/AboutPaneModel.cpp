/*
 * Supplies the texts of the About section and carries out its actions. The free functions in
 * AboutRules build the independence notice, the credits and the problem mail without touching the
 * model. The actions prepare a link and pass it to open(), which tries openURL and records a
 * failure in the notice. When a link cannot carry the whole diagnostic report, the report goes to
 * the clipboard before the link is opened. The changed signal tells the view about both the notice
 * and the copied flag.
 */
#include "Settings/General/AboutPaneModel.h"

#include "Agents/AgentAdapter.h"
#include "CommandLine/DiagnosticReport.h"
#include "CommandLine/FeedbackMail.h"
#include "Connectors/AgentKind.h"
#include "Connectors/AppIdentity.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/ConnectorUsage.h"
#include "Settings/Connectors/ProviderCatalogue.h"
#include "Settings/Navigation/SettingsPanes.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QTimeZone>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

namespace AboutRules {

QString list(const QStringList &items, const QString &word)
{
    if (items.isEmpty())
        return {};
    if (items.size() == 1)
        return items.first();
    // At least two items are left here. The first part joins everything but the last item with
    // commas, and the word stands before the last one.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + u' ' + word + u' ' + items.last();
}

QString independence()
{
    QStringList companies = ProviderFacts::owners();
    for (AgentKind kind : AgentKinds::allCases()) {
        // A maker that already owns a listed service is not added again, so each company is named
        // once.
        const QString maker = AgentAdapters::adapter(kind).maker();
        if (!companies.contains(maker))
            companies.append(maker);
    }
    QStringList names;
    for (const ProviderEntry &entry : ProviderEntry::all()) {
        const auto facts = ProviderFacts::named(entry.id);
        // Entries without known facts or an owner are left out of the trademark sentence, and so
        // are the three ids named here. The companies above are not filtered this way.
        if (!facts || facts->owner.isEmpty() || entry.id == QLatin1String("calendar")
            || entry.id == QLatin1String("dockbadges") || entry.id == QLatin1String("reminders"))
            continue;
        names.append(entry.name);
    }
    for (AgentKind kind : AgentKinds::allCases())
        names.append(AgentAdapters::adapter(kind).shortName());
    return QStringLiteral("Quenlark is an independent app. It is not made, sponsored or endorsed by ")
           + list(companies, QStringLiteral("or")) + QStringLiteral(", and it is not affiliated with them. ")
           + QStringLiteral("It connects to your own accounts with credentials you provide. ")
           + list(names, QStringLiteral("and"))
           + QStringLiteral(", and their logos, are trademarks of their owners, used here only to show which service a "
                            "monitor runs on or which agent a button starts.");
}

QUrl problemMail(const QString &app, const QString &version, const QString &system, const QString &report, bool *cut)
{
    const auto mail = [&](const QString &body) { return FeedbackMail::url(FeedbackMail::Kind::problem, app, version, system, body); };
    // The length of the finished link is measured, not that of the report, because the link also
    // holds the app, version and system.
    const auto fits = [](const QString &url) { return url.size() <= DiagnosticReport::issueURLLimit; };
    const QString full = mail(report);
    if (fits(full)) {
        if (cut)
            *cut = false;
        return QUrl(full);
    }
    if (cut)
        *cut = true;
    const QString tail = QStringLiteral("\n…\n(The report was cut here; the whole report is on your clipboard: paste it "
                                        "below.)");
    // Lines are kept whole; the longest head that fits wins.
    const QStringList lines = report.split(u'\n');
    // A binary search over the number of lines kept. More lines are taken to make a longer link,
    // so each try rules out one side. With 10 lines of which 6 fit, it tries 5, 8, 6 and 7 and
    // ends at 6.
    qsizetype low = 0;
    qsizetype high = lines.size();
    while (low < high) {
        // The middle is rounded up. With low 6 and high 7, rounding down would give 6 again, and a
        // fit would leave low unchanged forever.
        const qsizetype middle = (low + high + 1) / 2;
        // The tail is part of each try, so its own length is counted against the limit.
        const QString head = lines.mid(0, middle).join(u'\n') + tail;
        if (fits(mail(head)))
            low = middle;
        else
            high = middle - 1;
    }
    // If not even the first line fits, low is still 0 and the mail carries only the tail.
    return QUrl(mail(lines.mid(0, low).join(u'\n') + tail));
}

QList<Credit> credits()
{
    const auto credit = [](const char *name, const char *subtitle, const char *page) {
        return Credit{QString::fromUtf8(name), QString::fromUtf8(subtitle), QUrl(QString::fromUtf8(page))};
    };
    return {
        credit("Qt", "The windows and everything drawn in them, used under the GNU LGPL version 3.", "https://www.qt.io/"),
        credit("curl", "Every request to a service, used under the curl license.", "https://curl.se/"),
        credit("OpenSSL", "Encrypted connections, used under the Apache License 2.0.", "https://www.openssl.org/"),
        credit("cmark-gfm", "Markdown shown as formatted text, used under the BSD 2-Clause license.",
               "https://github.com/github/cmark-gfm"),
        credit("libsecret", "Passwords and tokens kept in your keyring, used under the GNU LGPL version 2.1.",
               "https://gitlab.gnome.org/GNOME/libsecret"),
        credit("libvterm", "The agents' terminals, used under the MIT license.", "https://www.leonerd.org.uk/code/libvterm/"),
        credit("libsystemd", "The application's log in the system journal, used under the GNU LGPL version 2.1.",
               "https://systemd.io/"),
        credit("ICU", "Time zones, dates and text, used under the Unicode License.", "https://icu.unicode.org/"),
    };
}

} // namespace AboutRules

AboutPaneModel::AboutPaneModel(WatchCenter &center, std::function<void()> showWelcome, QObject *parent)
    : QObject(parent), m_center(center), m_showWelcome(std::move(showWelcome))
{
    // Both functions are public members, so a caller can replace them after construction; these
    // defaults go to the real desktop and clipboard.
    openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    copyText = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
}

QString AboutPaneModel::appName() const { return AppIdentity::current().name; }
QString AboutPaneModel::version() const { return SettingsPanes::version(); }
QString AboutPaneModel::website() const { return UsageService::deployment().website.toString(); }
QString AboutPaneModel::websiteHost() const { return UsageService::deployment().website.host(); }

QString AboutPaneModel::feedbackFooter() const
{
    return QStringLiteral("A draft to ") + FeedbackMail::address()
           + QStringLiteral(" in your mail app, or a GitHub issue. A problem report carries the versions, your "
                            "connectors and monitors with their errors, and the checks that failed this week; never a "
                            "token or a key. Nothing is sent until you send it.");
}

QString AboutPaneModel::reportText() const
{
    // The report is built anew on each call and gives its times in the computer's time zone.
    return m_center.diagnosticReport().text(QTimeZone::systemTimeZone());
}

void AboutPaneModel::open(const QUrl &url, const QString &what)
{
    // An unset openURL counts as a failure to open.
    const bool opened = openURL && openURL(url);
    // Success gives an empty notice, so an old failure disappears with the next link that opens.
    // The signal is sent only when the text really changes.
    const QString notice = opened ? QString() : QStringLiteral("Couldn't open ") + what + QStringLiteral(": nothing on this computer takes ") + url.scheme() + QStringLiteral(" links.");
    if (notice != m_notice) {
        m_notice = notice;
        Q_EMIT changed();
    }
}

QVariantList AboutPaneModel::credits() const
{
    QVariantList rows;
    for (const AboutRules::Credit &credit : AboutRules::credits())
        rows << QVariantMap{{QStringLiteral("name"), credit.name},
                            {QStringLiteral("subtitle"), credit.subtitle},
                            {QStringLiteral("page"), credit.page.toString()}};
    return rows;
}

void AboutPaneModel::showWelcome()
{
    // Calling an empty std::function would throw, so without a welcome window this does nothing.
    if (m_showWelcome)
        m_showWelcome();
}

void AboutPaneModel::openCredit(int index)
{
    // The list is built by the same function as the rows of credits(), so the index of a row finds
    // the same credit here. An index outside the list is ignored.
    const QList<AboutRules::Credit> all = AboutRules::credits();
    if (index >= 0 && index < all.size())
        open(all.at(index).page, all.at(index).name + QStringLiteral("'s page"));
}

void AboutPaneModel::openWebsite()
{
    open(QUrl(website()), QStringLiteral("the website"));
}

void AboutPaneModel::sendFeedback()
{
    const QUrl url(FeedbackMail::url(FeedbackMail::Kind::feedback, appName(), version(),
                                     DiagnosticReport::machine().first, std::nullopt));
    open(url, QStringLiteral("your mail program"));
}

void AboutPaneModel::reportProblem()
{
    const QString report = reportText();
    bool cut = false;
    const QUrl url = AboutRules::problemMail(appName(), version(), DiagnosticReport::machine().first, report, &cut);
    // A cut mail tells the user that the whole report is on the clipboard, so it is put there
    // before the mail program opens.
    if (cut)
        copyReport();
    open(url, QStringLiteral("your mail program"));
    // open() has just set the notice, so text in it now means that this mail could not be opened.
    if (!m_notice.isEmpty()) {
        // The report still reaches the user: on the clipboard.
        if (!cut)
            copyReport();
        // open() rewrites the notice on each attempt, so repeated failures do not pile up this
        // sentence. The signal below is needed because the text grew after the earlier ones were
        // sent.
        m_notice += QStringLiteral(" The report is on your clipboard.");
        Q_EMIT changed();
    }
}

void AboutPaneModel::reportOnGitHub()
{
    const DiagnosticReport report = m_center.diagnosticReport();
    const DiagnosticReport::Issue issue = report.issue(QTimeZone::systemTimeZone());
    // An issue link that does not carry the report needs it on the clipboard, ready to paste,
    // before the browser comes to the front.
    if (!issue.carriesReport)
        copyReport();
    open(issue.url, QStringLiteral("the browser"));
}

void AboutPaneModel::copyReport()
{
    if (copyText)
        copyText(reportText());
    // Nothing in this class sets the flag back, so it stays true for the life of the model.
    m_copied = true;
    Q_EMIT changed();
}

#include "moc_AboutPaneModel.cpp"
