/*
 * Runs the desktop integration code against real files: sound lookup and playback, the autostart
 * entry, the URL scheme handler with its menu entry and command link, the theme icons, and the
 * socket that lets a second start reach the first. Each test builds its own temporary folder and
 * passes paths inside it as the home, config, data or state folder, then reads back what was
 * written there. The tests share no state, just the small file helpers below. Results that arrive
 * later come through the Qt event loop, so those tests turn it by hand under a deadline and need
 * an application object to exist.
 */
#include "Shell/Chime.h"
#include "Shell/InstanceChannel.h"
#include "Shell/LoginItem.h"

#include "platform/Desktop/AppIcon.h"
#include "platform/Desktop/Autostart.h"
#include "platform/Desktop/Sounds.h"
#include "platform/Desktop/UrlHandler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Creates the parent folders, then replaces the file's whole content, since WriteOnly truncates.
// The file is closed when the function returns, so a reader called next sees all of it.
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE returns from this helper alone, which is why it must be void; the calling test
    // is marked failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// desktop-file-validate's verdict on a file: empty when it is valid and
// draws no hint either (two main categories list the app twice in menus).
QString validate(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("desktop-file-validate"), {path});
    // Also false when the tool could not be started, so a machine without it gets a non-empty
    // verdict and fails the comparison instead of passing unnoticed.
    if (!process.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not finish");
    // Both streams are joined so that a message counts whichever one the tool prints it on.
    const QString out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitCode() == 0 && out.trimmed().isEmpty() ? QString() : out;
}

// Takes the place of the real player: it notes the path it was given and reports success without
// making a sound. It writes to a list held by the test because the chime takes ownership of the
// player itself.
class RecordingPlayer final : public Sounds::Player {
public:
    explicit RecordingPlayer(QStringList *played) : played(played) {}
    bool play(const QString &file, QString *) override
    {
        *played << file;
        return true;
    }
    // Not owned; the list must outlive the player.
    QStringList *played;
};

TEST(Sounds, FoldersInOrderAndTheShippedDefault)
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("home/sounds"));
    const QString system = dir.filePath(QStringLiteral("usr/sounds"));
    touch(user + QStringLiteral("/Ping.wav"));
    touch(system + QStringLiteral("/Ping.oga"));
    touch(system + QStringLiteral("/freedesktop/stereo/bell.oga"));
    touch(system + QStringLiteral("/Ocean/stereo/bell.oga"));
    touch(system + QStringLiteral("/alarm.ogg"));
    touch(system + QStringLiteral("/alarm.wav"));
    touch(system + QStringLiteral("/Basso.wav"));
    touch(system + QStringLiteral("/notes.txt"));
    touch(system + QStringLiteral("/loud.mp3"));
    // The list of system roots carries an empty entry beside the real one; the exact list of names
    // checked further down has to hold with it present.
    const QStringList folders =
        Sounds::directories(dir.filePath(QStringLiteral("home")), {dir.filePath(QStringLiteral("usr")), QString()});

    // Both folders hold a Ping; the user's folder comes first and wins, although the extensions
    // differ.
    EXPECT_EQ(Sounds::find(QStringLiteral("Ping"), folders), user + QStringLiteral("/Ping.wav"));
    // Two formats of one name in the same folder: ogg is preferred to wav.
    EXPECT_EQ(Sounds::find(QStringLiteral("alarm"), folders), system + QStringLiteral("/alarm.ogg"));
    // A theme wins over the freedesktop fall-back theme.
    EXPECT_EQ(Sounds::find(QStringLiteral("bell"), folders), system + QStringLiteral("/Ocean/stereo/bell.oga"));
    // The file exists, but mp3 is not among the formats searched for, so the name is not found.
    EXPECT_EQ(Sounds::find(QStringLiteral("loud"), folders), std::nullopt);
    EXPECT_EQ(Sounds::find(QStringLiteral("../usr/sounds/Basso"), folders), std::nullopt);
    // The default sound ships with the application, so a fresh machine is never silent.
    EXPECT_EQ(Sounds::find(Chime::defaultName, folders), Sounds::shippedFolder() + QStringLiteral("/Glass.wav"));
    // A name appears once however many files carry it: Ping is in two folders, bell in two themes,
    // alarm in two formats. The order ignores case, since a plain byte order would put Basso,
    // Glass and Ping before alarm. The text file and the mp3 are left out.
    EXPECT_EQ(Sounds::names(folders), (QStringList{QStringLiteral("alarm"), QStringLiteral("Basso"), QStringLiteral("bell"),
                                                   QStringLiteral("Glass"), QStringLiteral("Ping")}));

    // Declared before the chime so that it is destroyed after it, and with it after the player
    // that points here.
    QStringList played;
    Chime chime(folders, std::make_unique<RecordingPlayer>(&played));
    EXPECT_TRUE(chime.play(QStringLiteral("Ping")));
    EXPECT_FALSE(chime.play(QStringLiteral("Missing")));
    // The missing name never reached the player: the search failed first, and play returned false.
    EXPECT_EQ(played, QStringList{user + QStringLiteral("/Ping.wav")});
    // Listed once per process; played by a fresh search each time.
    const QStringList before = chime.available();
    touch(user + QStringLiteral("/Added.wav"));
    EXPECT_EQ(chime.available(), before);
    EXPECT_TRUE(chime.play(QStringLiteral("Added")));
}

// The desktop's player: a file that opens but is no sound is reported as a
// failure once the player finds out; sounds replacing each other and the
// player's end while one plays leave nothing running.
TEST(Sounds, AnUndecodableFileIsReportedAndPlayersEndCleanly)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("Broken.wav"));
    touch(broken, QByteArray("RIFF\x10\0\0\0WAVEnot a sound at all", 32).repeated(64));
    std::unique_ptr<Sounds::Player> player = Sounds::systemPlayer();
    QStringList failures;
    // Called when a sound that had been accepted turns out not to play. It must come with a
    // reason, and the path tells which file it was.
    player->failed = [&](const QString &file, const QString &problem) {
        EXPECT_FALSE(problem.isEmpty());
        failures << file;
    };
    QString problem;
    // Two outcomes are accepted: the player takes the file and reports the failure later through
    // the callback, or it refuses at once and explains itself in problem.
    if (player->play(broken, &problem)) {
        // Nothing else runs an event loop here, so the test turns it until the report arrives. The
        // ten seconds keep a player that never reports from hanging the run.
        const QDeadlineTimer deadline(10000);
        while (failures.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(failures, QStringList{broken});
    } else {
        EXPECT_FALSE(problem.isEmpty());
    }
    // The shipped sound, replaced at once several times, then the player
    // ended while the last one plays.
    const QString glass = Sounds::shippedFolder() + QStringLiteral("/Glass.wav");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(player->play(glass, &problem)) << qPrintable(problem);
    // The list used by the callback was declared after the player and would be destroyed before
    // it. Ending the player here keeps the list alive for anything it reports while stopping.
    player.reset();
    // Still the one report about the broken file: sounds that were replaced or cut off do not
    // count as failures.
    EXPECT_EQ(failures.size(), 1);

    // Through the chime, the failure is logged under the sound's name.
    QStringList logged;
    // The message handler is a plain function pointer, so its lambda cannot capture anything; it
    // finds the list through this static pointer.
    static QStringList *sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (sink)
            *sink << m;
    });
    {
        // The inner scope ends the chime while the handler is still installed, so messages logged
        // during its shutdown also go to the list.
        Chime chime({dir.path()}, Sounds::systemPlayer());
        // The result is not checked, because the file may be refused at once or fail later; the
        // log line is expected either way.
        chime.play(QStringLiteral("Broken"));
        const QDeadlineTimer deadline(10000);
        // Exactly one line has to match, so a failure logged twice does not pass.
        const auto said = [&] { return logged.filter(QStringLiteral("chime Broken failed: ")).size() == 1; };
        while (!said() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(said()) << qPrintable(logged.join(u'\n'));
    }
    // The earlier handler goes back before the list leaves scope, since ours writes into it
    // through sink.
    qInstallMessageHandler(previous);
    sink = nullptr;
}

TEST(LoginItem, AutostartEntryOverAConfigFolder)
{
    QTemporaryDir dir;
    // The space in the path is deliberate: the Exec value must then be quoted, which is checked
    // below. The pointer is shared so that the test can still ask where the entry lies.
    auto autostart = std::make_shared<Autostart>(dir.path(), QStringLiteral("/opt/my apps/quenlark"));
    LoginItemController controller(std::make_shared<SystemLoginItem>(autostart));
    EXPECT_EQ(controller.status(), (LoginItemStatus{false, false}));

    controller.set(true);
    EXPECT_EQ(controller.status(), (LoginItemStatus{true, false}));
    EXPECT_EQ(controller.problem(), std::nullopt);
    EXPECT_EQ(validate(autostart->path()), QString());
    EXPECT_TRUE(readAll(autostart->path()).contains("Exec=\"/opt/my apps/quenlark\"\n"));

    controller.set(false);
    EXPECT_FALSE(QFile::exists(autostart->path()));
    EXPECT_EQ(controller.status(), (LoginItemStatus{false, false}));

    // A file of the user's own is reported and never overwritten.
    const QByteArray theirs = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/true\n";
    // Turning the item off has just removed our entry, so this puts a foreign one at the same
    // path.
    touch(autostart->path(), theirs);
    // The file changed behind the controller's back, so it is told to look again. An entry that is
    // not ours counts as off.
    controller.refresh();
    EXPECT_EQ(controller.status(), (LoginItemStatus{false, false}));
    controller.set(true);
    // Stops the test here if there is no problem text, because the next line dereferences it.
    ASSERT_TRUE(controller.problem());
    EXPECT_TRUE(controller.problem()->contains(QStringLiteral("was not written by Quenlark")));
    // Turning off must not delete the foreign file either, so its content is compared after both
    // calls.
    controller.set(false);
    EXPECT_EQ(readAll(autostart->path()), theirs);
    // Content that does not parse gets a message of its own, and it too is left as it was.
    touch(autostart->path(), "not a desktop entry");
    controller.set(true);
    EXPECT_TRUE(controller.problem()->contains(QStringLiteral("is not a readable desktop entry")));
    EXPECT_EQ(readAll(autostart->path()), QByteArray("not a desktop entry"));

    // Preview items simulate each state.
    LoginItemController preview(std::make_shared<PreviewLoginItem>(QStringLiteral("requiresApproval")));
    EXPECT_EQ(preview.status(), (LoginItemStatus{true, true}));
    // Turning the item off clears both flags, not just the first.
    preview.set(false);
    EXPECT_EQ(preview.status(), (LoginItemStatus{false, false}));
    // Without a state name the preview starts off, and it can still be switched on.
    LoginItemController unknown(std::make_shared<PreviewLoginItem>(std::nullopt));
    EXPECT_EQ(unknown.status(), (LoginItemStatus{false, false}));
    unknown.set(true);
    EXPECT_TRUE(unknown.isOn());
}

TEST(UrlHandler, InstallsTheSchemeHandlerOnce)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // Neither folder exists yet, so install has to create them. An empty result means success;
    // otherwise it holds the problem text.
    EXPECT_EQ(UrlHandler::install(data, config, QStringLiteral("/usr/bin/quenlark")), std::nullopt);
    const QString entry = data + QStringLiteral("/applications/quenlark.desktop");
    EXPECT_EQ(validate(entry), QString());
    EXPECT_TRUE(readAll(entry).contains("MimeType=x-scheme-handler/quenlark;\n"));
    // A path without spaces is written bare. The %u is where the desktop puts the URL being
    // opened.
    EXPECT_TRUE(readAll(entry).contains("Exec=/usr/bin/quenlark %u\n"));
    const QString mimeapps = config + QStringLiteral("/mimeapps.list");
    EXPECT_EQ(readAll(mimeapps), QByteArray("[Default Applications]\nx-scheme-handler/quenlark=quenlark.desktop\n"));
    // A repeated install must leave the list byte for byte the same, with no second group or line.
    EXPECT_EQ(UrlHandler::install(data, config, QStringLiteral("/usr/bin/quenlark")), std::nullopt);
    EXPECT_EQ(readAll(mimeapps), QByteArray("[Default Applications]\nx-scheme-handler/quenlark=quenlark.desktop\n"));

    // A choice the user made stays; other groups and lines stay too.
    const QByteArray theirs = "[Added Associations]\ntext/plain=a.desktop\n[Default Applications]\n"
                              "x-scheme-handler/quenlark=other.desktop\n";
    touch(mimeapps, theirs);
    EXPECT_EQ(UrlHandler::install(data, config, QStringLiteral("/usr/bin/quenlark")), std::nullopt);
    EXPECT_EQ(readAll(mimeapps), theirs);
    // Here the defaults group is missing altogether: it is added at the end, after the untouched
    // associations.
    touch(mimeapps, "[Added Associations]\ntext/plain=a.desktop\n");
    EXPECT_EQ(UrlHandler::install(data, config, QStringLiteral("/usr/bin/quenlark")), std::nullopt);
    EXPECT_EQ(readAll(mimeapps), QByteArray("[Added Associations]\ntext/plain=a.desktop\n[Default Applications]\n"
                                            "x-scheme-handler/quenlark=quenlark.desktop\n"));
}

// The entry is also the application menu's: shown, with our icon and its
// categories. It keeps starting the program that installed it while that
// program exists; scripts/run points it at its own build.
TEST(UrlHandler, TheMenuEntryKeepsAStableProgram)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString entry = data + QStringLiteral("/applications/quenlark.desktop");
    // The first path contains a space and the second does not, so both the quoted and the bare
    // form of Exec are covered.
    const QString first = dir.filePath(QStringLiteral("opt/quenlark one/quenlark"));
    const QString second = dir.filePath(QStringLiteral("build/quenlark"));
    // Both programs are real executable files, because whether the entry stays depends on the
    // program it names still being there.
    for (const QString &program : {first, second}) {
        touch(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(UrlHandler::install(data, config, first), std::nullopt);
    EXPECT_EQ(validate(entry), QString());
    const QByteArray text = readAll(entry);
    EXPECT_FALSE(text.contains("NoDisplay")) << text.constData();
    EXPECT_TRUE(text.contains("\nIcon=quenlark\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nCategories=Development;\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/quenlark;\n")) << text.constData();
    // Reads the path back out of the entry with the quotes removed, so it equals what was passed
    // in.
    EXPECT_EQ(UrlHandler::installedProgram(data), first);

    // Another build starting: the entry stays on the first program.
    EXPECT_EQ(UrlHandler::install(data, config, second), std::nullopt);
    EXPECT_EQ(UrlHandler::installedProgram(data), first);
    EXPECT_EQ(readAll(entry), text);
    // Asked to (scripts/run), it moves to the given one.
    EXPECT_EQ(UrlHandler::install(data, config, second, UrlHandler::Keep::given), std::nullopt);
    EXPECT_EQ(UrlHandler::installedProgram(data), second);
    EXPECT_TRUE(readAll(entry).contains(QString(QStringLiteral("Exec=") + second + QStringLiteral(" %u\n")).toUtf8()));
    // The program it names is gone: the next start takes the entry.
    QFile::remove(second);
    // No Keep argument is needed this time: the entry names the deleted second program, so the
    // default rule lets the caller take it over.
    EXPECT_EQ(UrlHandler::install(data, config, first), std::nullopt);
    EXPECT_EQ(UrlHandler::installedProgram(data), first);
    EXPECT_TRUE(readAll(entry).contains(QByteArray("Exec=\"" + first.toUtf8() + "\" %u\n")));
}

// The command on PATH: a link in ~/.local/bin kept by the entry's rule; a
// file of the user's own under that name is left alone.
TEST(UrlHandler, TheCommandLinkFollowsTheEntrysRule)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString link = home + QStringLiteral("/.local/bin/quenlark");
    const QString first = dir.filePath(QStringLiteral("one/quenlark"));
    const QString second = dir.filePath(QStringLiteral("two/quenlark"));
    for (const QString &program : {first, second}) {
        touch(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(UrlHandler::installCommand(home, first), std::nullopt);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), first);
    // The first program still exists, so a plain install from the second succeeds without moving
    // the link.
    EXPECT_EQ(UrlHandler::installCommand(home, second), std::nullopt);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), first);
    EXPECT_EQ(UrlHandler::installCommand(home, second, UrlHandler::Keep::given), std::nullopt);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), second);
    QFile::remove(second);
    // The link now dangles, which frees it for the program that asks next.
    EXPECT_EQ(UrlHandler::installCommand(home, first), std::nullopt);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), first);
    // No working file may stay behind next to the finished link.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local/bin/.quenlark.new")));

    // The link has to go first: opening it for writing would follow it and overwrite the first
    // program instead of creating a separate file.
    QFile::remove(link);
    touch(link, "#!/bin/sh\necho mine\n");
    // Even Keep::given, which moves a link of ours, does not replace a regular file.
    const auto problem = UrlHandler::installCommand(home, first, UrlHandler::Keep::given);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(QStringLiteral("not a link Quenlark made")));
    EXPECT_EQ(readAll(link), QByteArray("#!/bin/sh\necho mine\n"));
}

// Our own mark in the user's hicolor theme: the drawing and its pictures.
TEST(AppIcon, InstalledAtTheThemesSizes)
{
    QTemporaryDir dir;
    // The drawing comes from the Qt resources, so they must be linked into the test program.
    QFile mark(QStringLiteral(":/quenlark/icons/quenlark.svg"));
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    const QByteArray svg = mark.readAll();
    EXPECT_EQ(AppIcon::install(dir.path(), svg), std::nullopt);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("icons/hicolor/scalable/apps/quenlark.svg"))), svg);
    for (const int size : AppIcon::sizes()) {
        // One arg call fills both places: 48 gives 48x48.
        const QImage image(dir.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/quenlark.png").arg(size)));
        ASSERT_FALSE(image.isNull()) << size;
        EXPECT_EQ(image.size(), QSize(size, size));
        // Drawn, not blank: the mark's dark tile fills the middle.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200) << size;
    }
    // The unchanged modification time shows that installing the same drawing again does not
    // rewrite the picture.
    const QDateTime written = QFileInfo(dir.filePath(QStringLiteral("icons/hicolor/48x48/apps/quenlark.png"))).lastModified();
    EXPECT_EQ(AppIcon::install(dir.path(), svg), std::nullopt);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("icons/hicolor/48x48/apps/quenlark.png"))).lastModified(), written);
    EXPECT_TRUE(AppIcon::install(dir.path(), "not a drawing").has_value());
}

TEST(InstanceChannel, ASecondStartReachesTheFirst)
{
    QTemporaryDir dir;
    const QString path = InstanceChannel::socketPath(dir.path());
    EXPECT_EQ(path, dir.filePath(QStringLiteral("app.socket")));
    // Nobody listens yet, so sending fails; a starting program can tell from this that it is the
    // first.
    EXPECT_FALSE(InstanceChannel::send(path, QStringLiteral("activate"), 500));

    InstanceChannel channel;
    QStringList heard;
    channel.onActivate = [&] { heard << QStringLiteral("activate"); };
    channel.onLink = [&](const QString &url) { heard << url; };
    QString problem;
    // Must stop the test before the thread is created: returning with an unjoined std::thread
    // would terminate the whole process.
    ASSERT_TRUE(channel.listen(path, &problem)) << qPrintable(problem);
    // The sender blocks; it runs on its own thread while this one serves.
    std::atomic<int> answered{0};
    // The messages go one after the other, the second after the first send has returned, so the
    // order heard is fixed. The word "link" is the command, and the callback receives just the URL
    // after it.
    std::thread sender([&] {
        answered += InstanceChannel::send(path, QStringLiteral("link quenlark://connectors")) ? 1 : 0;
        answered += InstanceChannel::send(path, QStringLiteral("activate")) ? 1 : 0;
    });
    QDeadlineTimer deadline(10000);
    while (heard.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Joining before the count is read makes sure both sends have finished.
    sender.join();
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("quenlark://connectors"), QStringLiteral("activate")}));

    // A state folder too deep for a socket address gets one in the runtime folder.
    const QString deep = dir.path() + QStringLiteral("/") + QString(120, u'd');
    // The 120 characters in the folder name alone exceed the limit, whatever the temporary path
    // adds.
    const QString elsewhere = InstanceChannel::socketPath(deep);
    EXPECT_FALSE(elsewhere.startsWith(deep));
    // The same state folder must always give the same address, or a second start would not find
    // the first.
    EXPECT_EQ(elsewhere, InstanceChannel::socketPath(deep));
    // A Unix socket address on Linux has 108 bytes for the path, including the closing zero, so at
    // most 107 remain. The length is taken from the encoded name because the limit counts bytes,
    // not characters.
    EXPECT_LT(QFile::encodeName(elsewhere).size(), 108);
}

} // namespace
