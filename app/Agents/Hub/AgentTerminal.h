#pragma once
// One embedded terminal: the agent's program runs on a pseudo-terminal, its
// output goes through libvterm's screen model (the replies libvterm makes,
// such as a cursor report, go back to the program), lines that scroll off
// the top are kept here, and the program's end is learned through a pidfd.
// Input reaches the program only while it runs. QtCore only; drawing is a
// separate item.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AgentTimers;
class QSocketNotifier;

struct TerminalCell {
    QString text;       // the cell's characters; empty for a blank
    quint8 width = 1;   // 2 for a wide character, whose second cell is skipped
    quint32 foreground = 0xEBEBEB; // 0xRRGGBB
    quint32 background = 0x131313;
    bool defaultForeground = true;
    bool defaultBackground = true;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    bool operator==(const TerminalCell &) const = default;
};
using TerminalLine = QList<TerminalCell>;

// The lines scrolled off the top of a terminal, oldest first, at most
// `limit`. A program that floods its terminal pushes a line off for every
// line it writes, so the lines are kept packed (a character and its colours
// per cell, in storage reused once the limit is reached) and become cells
// only when one is asked for.
class TerminalScrollback {
public:
    explicit TerminalScrollback(qsizetype limit) : m_limit(limit) {}

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // One line as cells (the second cell of a wide character left out);
    // empty outside the scrollback.
    TerminalLine at(qsizetype index) const;
    TerminalLine first() const { return at(0); }
    TerminalLine last() const { return at(m_count - 1); }

private:
    friend struct AgentTerminalAccess;
    struct Cell {
        char32_t character = 0; // 0 for a blank; the first of several in `extras`
        quint32 foreground = 0;
        quint32 background = 0;
        quint8 width = 1;
        quint8 flags = 0;
    };
    struct Line {
        std::vector<Cell> cells;
        // The cells that hold more than one character (a letter and its
        // combining marks): their column and text. Rare.
        QList<std::pair<int, QString>> extras;
    };
    Line &pushed(); // the line to overwrite with the newest one
    const Line &line(qsizetype index) const { return m_lines[size_t((m_start + index) % m_limit)]; }
    void dropNewest() { --m_count; }

    qsizetype m_limit;
    std::vector<Line> m_lines; // a ring of up to m_limit lines from m_start
    qsizetype m_start = 0;
    qsizetype m_count = 0;
};

class AgentTerminal : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultColumns = 100;
    static constexpr int defaultRows = 30;
    static constexpr int scrollbackLimit = 5000;
    // Between a hang-up and the kill that follows when the program ignored it.
    static constexpr qint64 killDelayMs = 3000;

    explicit AgentTerminal(std::shared_ptr<AgentTimers> timers, QObject *parent = nullptr);
    ~AgentTerminal() override;

    // Called once when the program ends: its exit code, or nothing when a
    // signal ended it.
    std::function<void(std::optional<qint32>)> onExit;

    // Starts `program` (a full path) with exactly `environment`, in
    // `folder`. The problem's sentence when it could not start (a missing
    // program, arguments too long for the system); a terminal starts once.
    std::optional<QString> start(const QString &program, const QStringList &arguments,
                                 const QStringList &environment, const QString &folder);

    bool isRunning() const { return m_running; }
    bool hasStarted() const { return m_pid > 0; }
    qint32 pid() const { return m_pid; }
    // The pseudo-terminal's device, "/dev/pts/N", while it is open.
    QString ttyName() const { return m_tty; }

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // The visible rows, top to bottom, trailing blanks removed.
    QStringList screen() const;
    // One visible row's cells (the second cell of a wide character left
    // out); empty outside the screen.
    TerminalLine line(int row) const;
    // The lines scrolled off the top, oldest first, at most scrollbackLimit.
    const TerminalScrollback &scrollback() const { return m_scrollback; }
    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    bool cursorVisible() const { return m_cursorVisible; }

    // Sets libvterm's size and the pseudo-terminal's (the program gets
    // SIGWINCH). Lines pushed off by a smaller height go to the scrollback.
    void resize(int columns, int rows);

    // Bytes as if the program wrote them, straight into the screen (recorded
    // output replayed by tests and benchmarks).
    void feed(const QByteArray &bytes);
    // Bytes as if typed; dropped when the program does not run.
    void send(const QByteArray &bytes);
    // A key as the terminal sends it (arrows follow the cursor-key mode the
    // program set). `key` is a Qt::Key; text keys come through `text`.
    void key(int key, Qt::KeyboardModifiers modifiers, const QString &text);
    // Pasted text: inside bracketed-paste marks when the program turned
    // them on (line breaks then stay line breaks, sent as Return); else
    // line breaks become spaces and control characters are dropped, so a
    // pasted line never acts as Return.
    void paste(const QString &text);
    // The one rule for text typed as a paste or a reply: CR LF and lone CR
    // count as one line break, which becomes `lineBreak`; tabs stay; every
    // other control character (C0, DEL, C1, the Unicode line and paragraph
    // separators) is dropped, so the text can neither end a paste early nor
    // act as a key.
    static QString pastedText(const QString &text, QChar lineBreak);
    // Whether the program turned bracketed paste on.
    bool bracketedPaste() const;

    // Hang-up now; a kill killDelayMs later if the same process still runs.
    void stop();
    // For quitting: hangs up every running program, waits at most `graceMs`
    // for them to end, kills the rest and reaps them all.
    static void endAll(const QList<AgentTerminal *> &terminals, int graceMs);

Q_SIGNALS:
    void screenChanged();
    void exited();

private:
    struct Screen;
    enum class Reading { InTurns, ToTheEnd };
    void readOutput(Reading reading);
    void childEnded();
    void reap();
    void writeToProgram(const char *bytes, size_t length);
    void flushInput();
    void signalProgram(int signal);
    friend struct AgentTerminalAccess;

    std::shared_ptr<AgentTimers> m_timers;
    std::unique_ptr<Screen> m_screen;
    qint32 m_pid = 0;
    int m_master = -1;
    int m_pidfd = -1;
    bool m_running = false;
    bool m_reaped = false;
    QString m_tty;
    QSocketNotifier *m_output = nullptr;
    QSocketNotifier *m_end = nullptr;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_pendingInput;
    int m_columns = defaultColumns;
    int m_rows = defaultRows;
    TerminalScrollback m_scrollback{scrollbackLimit};
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = true;
    QByteArray *m_capture = nullptr;
};
