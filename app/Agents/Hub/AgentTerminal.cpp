/*
 * Runs one program in a pseudo-terminal and keeps its screen with libvterm. Bytes read from the
 * program go into libvterm, which calls back through AgentTerminalAccess with scrollback lines,
 * cursor moves and bytes for the program. Keys, paste marks and pasted text all reach the program
 * through m_pendingInput. When the pidfd reports the end, the remaining output is read, the child
 * is waited for, and only then are the descriptors closed and the end told. The process id may be
 * signalled only until that wait, which m_running and m_reaped record.
 */
#include "Agents/Hub/AgentTerminal.h"

#include "Agents/Hub/AgentTimers.h"

#include "Agents/AgentPty.h"
#include "Support/Errors.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSocketNotifier>

#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each channel is the share of 255: 0.92 gives about 235, which is 0xEB, and 0.075 gives about 19,
// which is 0x13.
constexpr quint32 defaultForeground = 0xEBEBEB; // white 0.92
constexpr quint32 defaultBackground = 0x131313; // white 0.075
// Output read in one turn of the event loop, so a program that floods its
// terminal cannot starve the rest of the application. The time budget keeps
// a frame's worth of room: libvterm takes a few milliseconds per 16 KiB, and
// a turn that parses a whole mebibyte holds the window's frames back for
// half a second while a program scrolls.
constexpr qsizetype readBudget = 1024 * 1024;
// Two milliseconds, checked before each read, so a turn can run over by the parsing of one buffer.
constexpr qint64 readTimeBudgetNs = 2'000'000;

// Packs as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 give 0x123456. The color must already be
// RGB, because an indexed one keeps its index in the same union and would be misread.
quint32 rgb(const VTermColor &color)
{
    return (quint32(color.rgb.red) << 16) | (quint32(color.rgb.green) << 8) | quint32(color.rgb.blue);
}

// libvterm marks the right half of a double-width character with -1 as its first code. Such a cell
// has no content of its own and is skipped wherever cells are turned into lines.
bool isContinuation(const VTermScreenCell &cell)
{
    return cell.chars[0] == uint32_t(-1);
}

} // namespace

struct AgentTerminal::Screen {
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;

    // The screen belongs to the VTerm and is freed with it, so it must not be freed separately.
    ~Screen()
    {
        if (vt)
            vterm_free(vt);
    }

    // Takes the cell by value because the color conversion below writes into it.
    TerminalCell cell(VTermScreenCell source) const
    {
        TerminalCell cell;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && source.chars[i] && source.chars[i] != uint32_t(-1); ++i) {
            const char32_t c = source.chars[i];
            cell.text += QString::fromUcs4(&c, 1);
        }
        // A blank cell has empty text, whether it was written as a space or never written;
        // screen() turns it back into a space.
        if (cell.text == u" ")
            cell.text.clear();
        cell.width = quint8(source.width < 1 ? 1 : source.width);
        // The default marks are read before the conversion, which resets them.
        cell.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&source.fg);
        cell.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&source.bg);
        vterm_screen_convert_color_to_rgb(screen, &source.fg);
        vterm_screen_convert_color_to_rgb(screen, &source.bg);
        cell.foreground = rgb(source.fg);
        cell.background = rgb(source.bg);
        cell.bold = source.attrs.bold;
        cell.italic = source.attrs.italic;
        cell.underline = source.attrs.underline != 0;
        cell.reverse = source.attrs.reverse;
        return cell;
    }
};

namespace {

int pushLine(int columns, const VTermScreenCell *cells, void *user);
int popLine(int columns, VTermScreenCell *cells, void *user);
int moveCursor(VTermPos position, VTermPos, int visible, void *user);
int setProperty(VTermProp property, VTermValue *value, void *user);

// The order follows libvterm's struct: damage, moverect, movecursor, settermprop, bell, resize,
// sb_pushline, sb_popline. Damage is not followed; readOutput, feed and resize signal a change of
// the whole screen instead.
const VTermScreenCallbacks screenCallbacks = {
    nullptr, nullptr, moveCursor, setProperty, nullptr, nullptr, pushLine, popLine,
};

void output(const char *bytes, size_t length, void *user);

} // namespace

// The callbacks reach the terminal's private state through this friend.
struct AgentTerminalAccess {
    // Bits of one byte, so bold and underline together are 1 + 4 = 5. Inside this struct
    // defaultForeground and defaultBackground mean these bits and hide the color constants of the
    // same names.
    enum CellFlag : quint8 {
        bold = 1,
        italic = 2,
        underline = 4,
        reverse = 8,
        defaultForeground = 16,
        defaultBackground = 32,
    };

    // Packs the line into the scrollback's oldest slot once it is full, so a
    // flood of output allocates nothing per line (no text per cell).
    static void push(AgentTerminal &t, const VTermScreenCell *cells, int columns)
    {
        // The slot may still hold the line that is being dropped, so its cells and extras are
        // cleared before use.
        TerminalScrollback::Line &line = t.m_scrollback.pushed();
        line.cells.clear();
        if (!line.extras.isEmpty())
            line.extras.clear();
        for (int column = 0; column < columns; ++column) {
            const VTermScreenCell &source = cells[column];
            if (isContinuation(source))
                continue;
            TerminalScrollback::Cell cell;
            const uint32_t first = source.chars[0];
            // Only a cell with more than one code, such as a letter with a combining accent, needs
            // text of its own. It goes to the extras under the index the cell is about to get;
            // columns are walked in order, so the extras stay sorted, which pop() relies on.
            if (first && source.chars[1]) {
                QString text;
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && source.chars[i] && source.chars[i] != uint32_t(-1); ++i) {
                    const char32_t c = source.chars[i];
                    text += QString::fromUcs4(&c, 1);
                }
                line.extras.append({int(line.cells.size()), text});
            }
            // A plain space is stored as 0, like a cell that was never written. A space with
            // combining marks keeps its code.
            cell.character = first == U' ' && !source.chars[1] ? 0 : char32_t(first);
            cell.width = quint8(source.width < 1 ? 1 : source.width);
            VTermColor foreground = source.fg;
            VTermColor background = source.bg;
            quint8 flags = 0;
            if (VTERM_COLOR_IS_DEFAULT_FG(&foreground))
                flags |= defaultForeground;
            if (VTERM_COLOR_IS_DEFAULT_BG(&background))
                flags |= defaultBackground;
            // Only indexed colors are converted: an RGB color already has its bytes, and this path
            // runs for each cell of each line that scrolls off.
            if (VTERM_COLOR_IS_INDEXED(&foreground))
                vterm_screen_convert_color_to_rgb(t.m_screen->screen, &foreground);
            if (VTERM_COLOR_IS_INDEXED(&background))
                vterm_screen_convert_color_to_rgb(t.m_screen->screen, &background);
            cell.foreground = rgb(foreground);
            cell.background = rgb(background);
            if (source.attrs.bold)
                flags |= bold;
            if (source.attrs.italic)
                flags |= italic;
            if (source.attrs.underline)
                flags |= underline;
            if (source.attrs.reverse)
                flags |= reverse;
            cell.flags = flags;
            line.cells.push_back(cell);
        }
    }

    // Unpacks a scrollback line into the same cells that line() gives for the live screen, so both
    // can be drawn alike.
    static TerminalLine cellsOf(const TerminalScrollback::Line &source)
    {
        TerminalLine line;
        line.reserve(qsizetype(source.cells.size()));
        for (const TerminalScrollback::Cell &packed : source.cells) {
            TerminalCell cell;
            if (packed.character)
                cell.text = QString::fromUcs4(&packed.character, 1);
            cell.width = packed.width;
            cell.foreground = packed.foreground;
            cell.background = packed.background;
            cell.defaultForeground = packed.flags & defaultForeground;
            cell.defaultBackground = packed.flags & defaultBackground;
            cell.bold = packed.flags & bold;
            cell.italic = packed.flags & italic;
            cell.underline = packed.flags & underline;
            cell.reverse = packed.flags & reverse;
            line.append(cell);
        }
        // Replaces the single character set above with the full sequence of the cells that have
        // one.
        for (const auto &[index, text] : source.extras)
            line[index].text = text;
        return line;
    }

    // Gives the newest scrollback line back to libvterm, for example when the screen grows taller.
    // The line may have been stored at another width, so it is cut or filled up to `columns`.
    static bool pop(AgentTerminal &t, VTermScreenCell *cells, int columns)
    {
        TerminalScrollback &scrollback = t.m_scrollback;
        if (scrollback.isEmpty())
            return false;
        const TerminalScrollback::Line &line = scrollback.line(scrollback.size() - 1);
        int column = 0;
        qsizetype extra = 0;
        // `index` counts stored cells and `column` counts screen columns. They part at wide
        // characters: after a wide cell at index 0, index 1 lands in column 2.
        for (size_t index = 0; index < line.cells.size(); ++index) {
            const TerminalScrollback::Cell &cell = line.cells[index];
            if (column >= columns)
                break;
            VTermScreenCell &target = cells[column];
            target = VTermScreenCell{};
            while (extra < line.extras.size() && line.extras[extra].first < int(index))
                ++extra;
            if (extra < line.extras.size() && line.extras[extra].first == int(index)) {
                const QList<uint> codes = line.extras[extra].second.toUcs4();
                // One place is left free so that the zero from the reset above still ends the
                // sequence.
                for (int i = 0; i < codes.size() && i < VTERM_MAX_CHARS_PER_CELL - 1; ++i)
                    target.chars[i] = codes[i];
            } else {
                target.chars[0] = uint32_t(cell.character);
            }
            target.width = char(cell.width);
            target.attrs.bold = (cell.flags & bold) != 0;
            target.attrs.italic = (cell.flags & italic) != 0;
            target.attrs.underline = (cell.flags & underline) != 0 ? 1 : 0;
            target.attrs.reverse = (cell.flags & reverse) != 0;
            vterm_color_rgb(&target.fg, quint8(cell.foreground >> 16), quint8(cell.foreground >> 8),
                            quint8(cell.foreground));
            vterm_color_rgb(&target.bg, quint8(cell.background >> 16), quint8(cell.background >> 8),
                            quint8(cell.background));
            // The mark is added after vterm_color_rgb, which sets the type anew. With it the cell
            // counts as default-colored again.
            if (cell.flags & defaultForeground)
                target.fg.type |= VTERM_COLOR_DEFAULT_FG;
            if (cell.flags & defaultBackground)
                target.bg.type |= VTERM_COLOR_DEFAULT_BG;
            ++column;
            // Puts back the right-half marker that push() left out.
            if (cell.width == 2 && column < columns) {
                cells[column] = VTermScreenCell{};
                cells[column].chars[0] = uint32_t(-1);
                ++column;
            }
        }
        // The rest of the row becomes blank cells in the default colors.
        for (; column < columns; ++column) {
            cells[column] = VTermScreenCell{};
            cells[column].width = 1;
            vterm_color_rgb(&cells[column].fg, 0, 0, 0);
            vterm_color_rgb(&cells[column].bg, 0, 0, 0);
            cells[column].fg.type |= VTERM_COLOR_DEFAULT_FG;
            cells[column].bg.type |= VTERM_COLOR_DEFAULT_BG;
        }
        // The line is dropped only after it was copied, since `line` refers into the scrollback.
        scrollback.dropNewest();
        return true;
    }
    static void cursor(AgentTerminal &t, int row, int column)
    {
        t.m_cursorRow = row;
        t.m_cursorColumn = column;
    }
    static void cursorVisible(AgentTerminal &t, bool visible) { t.m_cursorVisible = visible; }
    static void write(AgentTerminal &t, const char *bytes, size_t length)
    {
        // While bracketedPaste() asks its question, the bytes are collected and do not reach the
        // program.
        if (t.m_capture)
            t.m_capture->append(bytes, qsizetype(length));
        else
            t.writeToProgram(bytes, length);
    }
};

// A ring of m_limit slots that grows only as lines arrive. With a limit of 3, the first three
// calls use slots 0, 1 and 2; the fourth returns slot 0 and moves the start to 1, so slot 1 is now
// the oldest line. The caller must clear the returned line and should not keep the reference past
// the next call, which may resize the storage.
TerminalScrollback::Line &TerminalScrollback::pushed()
{
    if (m_count < m_limit) {
        const size_t slot = size_t((m_start + m_count) % m_limit);
        if (m_lines.size() <= slot)
            m_lines.resize(slot + 1);
        ++m_count;
        return m_lines[slot];
    }
    Line &oldest = m_lines[size_t(m_start)];
    m_start = (m_start + 1) % m_limit;
    return oldest;
}

// Index 0 is the oldest line still held; an index out of range gives an empty line.
TerminalLine TerminalScrollback::at(qsizetype index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return AgentTerminalAccess::cellsOf(line(index));
}

namespace {

int pushLine(int columns, const VTermScreenCell *cells, void *user)
{
    AgentTerminalAccess::push(*static_cast<AgentTerminal *>(user), cells, columns);
    return 1;
}

int popLine(int columns, VTermScreenCell *cells, void *user)
{
    // 0 tells libvterm that there is no line to give back.
    return AgentTerminalAccess::pop(*static_cast<AgentTerminal *>(user), cells, columns) ? 1 : 0;
}

int moveCursor(VTermPos position, VTermPos, int, void *user)
{
    AgentTerminalAccess::cursor(*static_cast<AgentTerminal *>(user), position.row, position.col);
    return 1;
}

int setProperty(VTermProp property, VTermValue *value, void *user)
{
    if (property == VTERM_PROP_CURSORVISIBLE)
        AgentTerminalAccess::cursorVisible(*static_cast<AgentTerminal *>(user), value->boolean);
    // 1 accepts the property. libvterm takes 0 as a refusal, so the ones not handled here must be
    // accepted too.
    return 1;
}

void output(const char *bytes, size_t length, void *user)
{
    AgentTerminalAccess::write(*static_cast<AgentTerminal *>(user), bytes, length);
}

} // namespace

AgentTerminal::AgentTerminal(std::shared_ptr<AgentTimers> timers, QObject *parent)
    : QObject(parent), m_timers(std::move(timers)), m_screen(std::make_unique<Screen>())
{
    m_screen->vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_screen->vt, 1);
    vterm_output_set_callback(m_screen->vt, output, this);
    m_screen->screen = vterm_obtain_screen(m_screen->vt);
    VTermColor foreground;
    VTermColor background;
    vterm_color_rgb(&foreground, quint8(defaultForeground >> 16), quint8(defaultForeground >> 8),
                    quint8(defaultForeground));
    vterm_color_rgb(&background, quint8(defaultBackground >> 16), quint8(defaultBackground >> 8),
                    quint8(defaultBackground));
    // These stand for the default colors whenever a cell is converted to RGB.
    vterm_state_set_default_colors(vterm_obtain_state(m_screen->vt), &foreground, &background);
    vterm_screen_set_callbacks(m_screen->screen, &screenCallbacks, this);
    // Gives full-screen programs a buffer of their own, so the ordinary screen is there again when
    // they leave it.
    vterm_screen_enable_altscreen(m_screen->screen, 1);
    // The reset makes the screen ready for use. It comes after the callbacks are set, so the
    // cursor state it reports reaches this object.
    vterm_screen_reset(m_screen->screen, 1);
}

AgentTerminal::~AgentTerminal()
{
    // A terminal only goes while its program runs when its owner goes
    // (the quit path ended every program before): nothing may outlive it.
    if (m_running) {
        // SIGKILL cannot be caught, so the blocking wait after it ends soon; it also collects the
        // child's status.
        signalProgram(SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

std::optional<QString> AgentTerminal::start(const QString &program, const QStringList &arguments,
                                            const QStringList &environment, const QString &folder)
{
    // m_pid keeps its value after the program has ended, so a terminal is good for one program. A
    // start that threw leaves m_pid unset.
    if (m_pid > 0)
        return QStringLiteral("This terminal already ran a program.");
    AgentPty child;
    try {
        child = AgentPty::start(program, arguments, environment, folder, m_columns, m_rows);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    m_pid = child.pid;
    m_master = child.terminal;
    m_running = true;
    if (const char *name = ::ptsname(m_master))
        m_tty = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The descriptor was made non-blocking first, because readOutput reads until nothing is left
    // and would otherwise hang the event loop on its last read.
    m_output = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_output, &QSocketNotifier::activated, this, [this] { readOutput(Reading::InTurns); });
    // A pidfd becomes readable when the process ends, which brings the end into the event loop
    // without a signal handler.
    m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidfd >= 0) {
        m_end = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_end, &QSocketNotifier::activated, this, &AgentTerminal::childEnded);
    }
    return std::nullopt;
}

// Reads until the program has nothing more to give or a budget is used up. Full buffers of 16 KiB
// reach the 1 MiB limit after 64 reads. Output left over at the end of a turn makes the notifier
// fire again.
void AgentTerminal::readOutput(Reading reading)
{
    if (m_master < 0)
        return;
    char buffer[16384];
    qsizetype total = 0;
    bool changed = false;
    QElapsedTimer turn;
    turn.start();
    while (total < readBudget && (reading == Reading::ToTheEnd || turn.nsecsElapsed() < readTimeBudgetNs)) {
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            // Scrollback, cursor and reply callbacks run inside this call.
            vterm_input_write(m_screen->vt, buffer, size_t(got));
            total += got;
            changed = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (got < 0 && errno != EAGAIN)) {
            // Every holder of the program's side closed it (EIO): nothing
            // more will come, and the notifier would fire without end.
            if (m_output)
                m_output->setEnabled(false);
        }
        break;
    }
    // One signal for the whole turn, however many buffers were read.
    if (changed)
        Q_EMIT screenChanged();
}

void AgentTerminal::childEnded()
{
    if (!m_running)
        return;
    if (m_end)
        m_end->setEnabled(false);
    // What the program wrote before it ended is on the screen before the end
    // is told: the rest of the output is read now, whatever the turn's time.
    readOutput(Reading::ToTheEnd);
    int status = 0;
    // WNOHANG keeps the event loop from blocking should the child not be ready to be collected.
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return; // not ended after all
    // Both flags change before anyone is told: once waited for, the id may be given to another
    // process, so signalProgram must refuse it from here on.
    m_reaped = true;
    m_running = false;
    reap();
    // Stays empty when a signal ended the program, as it then has no exit code.
    std::optional<qint32> code;
    if (WIFEXITED(status))
        code = WEXITSTATUS(status);
    Q_EMIT exited();
    if (onExit)
        onExit(code);
}

// Closes this side after the child was waited for. The notifiers go before their descriptors are
// closed, since they must not watch a closed one. The -1 values make later reads, writes and a
// second close do nothing.
void AgentTerminal::reap()
{
    delete m_output;
    m_output = nullptr;
    delete m_end;
    m_end = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    m_pendingInput.clear();
}

// New bytes join the end of the queue and never go straight to the descriptor, so input stays in
// order even when earlier bytes are still waiting.
void AgentTerminal::writeToProgram(const char *bytes, size_t length)
{
    if (!m_running || m_master < 0)
        return;
    m_pendingInput.append(bytes, qsizetype(length));
    flushInput();
}

void AgentTerminal::flushInput()
{
    while (!m_pendingInput.isEmpty() && m_master >= 0) {
        const ssize_t wrote = ::write(m_master, m_pendingInput.constData(), size_t(m_pendingInput.size()));
        if (wrote > 0) {
            // A write may take only part: of 5000 bytes with 4000 taken, the last 1000 stay at the
            // front for the next round.
            m_pendingInput.remove(0, wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno == EAGAIN) {
            // The program is not reading: the rest goes when it can.
            if (!m_input) {
                m_input = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
                connect(m_input, &QSocketNotifier::activated, this, &AgentTerminal::flushInput);
            }
            m_input->setEnabled(true);
            return;
        }
        // Any other failure drops the queue, which also ends the loop.
        m_pendingInput.clear();
    }
    // With nothing left to send, the notifier must be off, or it would fire for as long as the
    // terminal can be written to.
    if (m_input)
        m_input->setEnabled(false);
}

void AgentTerminal::signalProgram(int signal)
{
    // The program leads its own session and process group (forkpty), and is
    // not reaped yet, so its id still names it: the whole group gets the
    // signal, helpers it started included.
    if (m_pid <= 0 || m_reaped)
        return;
    // A negative id addresses the process group. If that fails, the program alone is signalled.
    if (::kill(-m_pid, signal) != 0)
        ::kill(m_pid, signal);
}

// The visible rows as plain text, with the blanks at the end of each row cut. A wide character
// takes two columns but appears once, so a position in the text is not always a column.
QStringList AgentTerminal::screen() const
{
    QStringList rows;
    rows.reserve(m_rows);
    for (int row = 0; row < m_rows; ++row) {
        QString text;
        for (const TerminalCell &cell : line(row))
            text += cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace())
            --end;
        rows.append(text.left(end));
    }
    return rows;
}

// The result can have fewer cells than there are columns, since a wide character gives one cell of
// width 2. A row out of range gives an empty line.
TerminalLine AgentTerminal::line(int row) const
{
    TerminalLine line;
    if (row < 0 || row >= m_rows)
        return line;
    line.reserve(m_columns);
    for (int column = 0; column < m_columns; ++column) {
        VTermScreenCell cell;
        if (!vterm_screen_get_cell(m_screen->screen, VTermPos{row, column}, &cell))
            continue;
        if (isContinuation(cell))
            continue;
        line.append(m_screen->cell(cell));
    }
    return line;
}

void AgentTerminal::resize(int columns, int rows)
{
    // Sizes below 2 columns or 1 row are raised, so a view without any room yet still gives a
    // usable grid.
    columns = std::max(columns, 2);
    rows = std::max(rows, 1);
    if (columns == m_columns && rows == m_rows)
        return;
    m_columns = columns;
    m_rows = rows;
    // This may call popLine or pushLine at once, as rows are gained or lost. libvterm takes the
    // rows first, unlike this method.
    vterm_set_size(m_screen->vt, rows, columns);
    if (m_master >= 0) {
        // Setting the size on the terminal makes the kernel send SIGWINCH to the foreground
        // process group, so the program can redraw.
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(m_master, TIOCSWINSZ, &size);
    }
    Q_EMIT screenChanged();
}

// Puts bytes on the screen as if a program had written them. Replies libvterm makes to them are
// dropped unless a program runs.
void AgentTerminal::feed(const QByteArray &bytes)
{
    vterm_input_write(m_screen->vt, bytes.constData(), size_t(bytes.size()));
    Q_EMIT screenChanged();
}

void AgentTerminal::send(const QByteArray &bytes)
{
    writeToProgram(bytes.constData(), size_t(bytes.size()));
}

// Turns a key press into the bytes a terminal would send. libvterm chooses them, because they
// depend on modes the program has set, and hands them to the output callback.
void AgentTerminal::key(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (!m_running)
        return;
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    const auto modifier = VTermModifier(mod);
    VTermKey special = VTERM_KEY_NONE;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: special = VTERM_KEY_ENTER; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: special = VTERM_KEY_TAB; break;
    case Qt::Key_Backspace: special = VTERM_KEY_BACKSPACE; break;
    case Qt::Key_Escape: special = VTERM_KEY_ESCAPE; break;
    case Qt::Key_Up: special = VTERM_KEY_UP; break;
    case Qt::Key_Down: special = VTERM_KEY_DOWN; break;
    case Qt::Key_Left: special = VTERM_KEY_LEFT; break;
    case Qt::Key_Right: special = VTERM_KEY_RIGHT; break;
    case Qt::Key_Insert: special = VTERM_KEY_INS; break;
    case Qt::Key_Delete: special = VTERM_KEY_DEL; break;
    case Qt::Key_Home: special = VTERM_KEY_HOME; break;
    case Qt::Key_End: special = VTERM_KEY_END; break;
    case Qt::Key_PageUp: special = VTERM_KEY_PAGEUP; break;
    case Qt::Key_PageDown: special = VTERM_KEY_PAGEDOWN; break;
    default:
        // Qt's function keys are consecutive, so F5 gives 4 + 1 = 5.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
            special = VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    }
    if (special != VTERM_KEY_NONE) {
        vterm_keyboard_key(m_screen->vt, special, modifier);
        return;
    }
    // With Control held the text may be a control character, which the loop below skips, so the
    // letter is taken from the key: for C it is 'a' + 2 = 'c', sent with the Control modifier.
    if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        vterm_keyboard_unichar(m_screen->vt, uint32_t('a' + (key - Qt::Key_A)), modifier);
        return;
    }
    // Shift is already in the text.
    const auto typed = VTermModifier(mod & ~VTERM_MOD_SHIFT);
    // Goes by code points, so a character outside the basic plane is sent whole and not as two
    // surrogates.
    for (const uint c : text.toUcs4())
        if (c >= 0x20 && c != 0x7F)
            vterm_keyboard_unichar(m_screen->vt, c, typed);
}

bool AgentTerminal::bracketedPaste() const
{
    // libvterm sends the paste marks only when the program turned the mode
    // on; what it would send tells whether it is on.
    QByteArray marks;
    // The capture is set only around this one call. libvterm writes its output before the call
    // returns, so no other bytes land in `marks`.
    auto *self = const_cast<AgentTerminal *>(this);
    self->m_capture = &marks;
    vterm_keyboard_start_paste(m_screen->vt);
    self->m_capture = nullptr;
    return !marks.isEmpty();
}

QString AgentTerminal::pastedText(const QString &text, QChar lineBreak)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // Of a CR LF pair only the LF counts: "a\r\nb" gives one line break, not two.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (c == u'\n' || c == u'\r')
            clean += lineBreak;
        else if (c == u'\t')
            clean += c;
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            continue; // control characters (the paste marks among them) never pass
        else
            clean += c;
    }
    return clean;
}

void AgentTerminal::paste(const QString &text)
{
    if (!m_running)
        return;
    // Asked before the text is prepared, because the answer decides what line breaks become.
    // Without the marks they turn into spaces, so "ls\npwd" arrives as "ls pwd" and no line is run
    // by the paste itself.
    const bool bracketed = bracketedPaste();
    // Inside the marks a line break is Return, as a terminal pastes it.
    const QString clean = pastedText(text, bracketed ? QChar(u'\r') : QChar(u' '));
    if (bracketed)
        vterm_keyboard_start_paste(m_screen->vt);
    // The text goes straight into the same queue as the marks, which keeps it between them.
    send(clean.toUtf8());
    if (bracketed)
        vterm_keyboard_end_paste(m_screen->vt);
}

// Asks the program to end and returns at once; the end itself is told by childEnded.
void AgentTerminal::stop()
{
    if (!m_running)
        return;
    signalProgram(SIGHUP);
    const qint32 pid = m_pid;
    // Kills only if the program is still running after the delay. If it has ended by then,
    // m_running is false and nothing is sent.
    m_timers->after(killDelayMs, this, [this, pid] {
        if (m_running && m_pid == pid)
            signalProgram(SIGKILL);
    });
}

// Ends several programs while blocking the caller. All get SIGHUP first and so share one grace
// period. Neither exited() nor onExit is called for terminals ended here.
void AgentTerminal::endAll(const QList<AgentTerminal *> &terminals, int graceMs)
{
    QList<AgentTerminal *> running;
    for (AgentTerminal *terminal : terminals)
        if (terminal && terminal->m_running) {
            terminal->signalProgram(SIGHUP);
            running.append(terminal);
        }
    const QDeadlineTimer deadline(graceMs);
    // Collects a child that has ended, with the same steps as childEnded but without reading its
    // last output.
    auto ended = [](AgentTerminal *terminal) {
        int status = 0;
        if (::waitpid(terminal->m_pid, &status, WNOHANG) == terminal->m_pid) {
            terminal->m_reaped = true;
            terminal->m_running = false;
            terminal->reap();
            return true;
        }
        return false;
    };
    while (!running.isEmpty()) {
        running.removeIf(ended);
        if (running.isEmpty() || deadline.hasExpired())
            break;
        std::vector<pollfd> fds;
        for (AgentTerminal *terminal : std::as_const(running))
            if (terminal->m_pidfd >= 0)
                fds.push_back(pollfd{terminal->m_pidfd, POLLIN, 0});
        // Waits in steps of at most 50 ms: a grace of 120 ms is spent as 50, 50 and 20 at the
        // longest.
        const int wait = int(std::min<qint64>(deadline.remainingTime(), 50));
        // If a terminal has no pidfd, its end would not wake the poll, so this is a plain sleep
        // and the next round checks them all.
        if (fds.empty() || fds.size() != size_t(running.size()))
            ::poll(nullptr, 0, wait);
        else
            ::poll(fds.data(), fds.size(), wait);
    }
    // Whatever outlived the grace period is killed and waited for, so none of these children is
    // left running or uncollected on return.
    for (AgentTerminal *terminal : std::as_const(running)) {
        terminal->signalProgram(SIGKILL);
        int status = 0;
        ::waitpid(terminal->m_pid, &status, 0);
        terminal->m_reaped = true;
        terminal->m_running = false;
        terminal->reap();
    }
}

#include "moc_AgentTerminal.cpp"
