#pragma once
// Between the Apple Mail connector and the Mail application of macOS: the
// scripts it sends (their texts are the wire format), the mailbox words it
// stores, the tree Mail's answers decode into, and the interface that runs
// scripts. Mail exists only on macOS: the Linux implementation runs nothing
// and says so in one sentence; everything else here is plain values, tested
// against a fake that replays answers.

#include "REST/ServiceErrors.h"
#include "Support/Errors.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

enum class AutomationPermission { granted, notAsked, denied, mailClosed };

// One decoded answer of a script.
struct MailValue {
    enum class Kind { text, number, date, boolean, list, missing };
    Kind kind = Kind::missing;
    QString text;
    double number = 0;
    QDateTime date;
    bool flag = false;
    std::vector<MailValue> items;

    static MailValue fromText(QString t) { MailValue v; v.kind = Kind::text; v.text = std::move(t); return v; }
    static MailValue fromNumber(double n) { MailValue v; v.kind = Kind::number; v.number = n; return v; }
    static MailValue fromDate(QDateTime d) { MailValue v; v.kind = Kind::date; v.date = std::move(d); return v; }
    static MailValue fromBool(bool b) { MailValue v; v.kind = Kind::boolean; v.flag = b; return v; }
    static MailValue fromList(std::vector<MailValue> l) { MailValue v; v.kind = Kind::list; v.items = std::move(l); return v; }
    static MailValue missing() { return {}; }

    bool operator==(const MailValue &) const = default;
};

// An Apple-event descriptor as the scripting layer hands it over: a
// four-character type, what it converts to, and its items.
struct MailDescriptor {
    QString type; // "bool", "doub", "ldt ", "list", "type", "utxt", ...
    std::optional<bool> boolean;
    std::optional<double> number;
    std::optional<QDateTime> date;
    std::optional<QString> string;
    std::optional<QString> typeCode; // of a "type" descriptor
    std::vector<std::optional<MailDescriptor>> items; // 1-based positions; none where Mail gave nothing
};

// Mail's answers nest a few levels; a deeper tree is cut there as missing.
constexpr int maximumMailValueDepth = 32;

namespace MailValues {
MailValue value(const MailDescriptor &descriptor);
} // namespace MailValues

enum class AppleMailErrorKind { invalid, noConnector, unknownKind, script, mailClosed, notAllowedYet, timedOut, gone,
                                unreadable, unavailable };

class AppleMailError : public ServiceErrorTable<AppleMailError, AppleMailErrorKind> {
public:
    using Kind = AppleMailErrorKind;

    static AppleMailError script(QString text) { return of(Kind::script, std::move(text)); }
    static AppleMailError mailClosed() { return of(Kind::mailClosed); }
    static AppleMailError notAllowedYet() { return of(Kind::notAllowedYet); }
    static AppleMailError timedOut() { return of(Kind::timedOut); }
    static AppleMailError gone() { return of(Kind::gone); }
    // Mail answered in a shape no script asks for.
    static AppleMailError unreadable() { return of(Kind::unreadable); }
    // Mail does not exist on this system.
    static AppleMailError unavailable() { return of(Kind::unavailable); }
    // From a failed script run's error number and message.
    static AppleMailError fromScriptError(std::optional<qint64> number, std::optional<QString> message);

    static QString service() { return QStringLiteral("Apple Mail"); }
    static const Rows &rows();
    bool operator==(const AppleMailError &other) const { return sameBase(other); }

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

// The user refused to let this application control Mail.
class MailAccessOff : public QuenlarkError {
public:
    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::permission; }
};

namespace MailScripts {

struct Mailbox {
    bool isInbox = false;
    QString account;
    QString path;

    static Mailbox inbox() { return {true, {}, {}}; }
    static Mailbox named(QString account, QString path) { return {false, std::move(account), std::move(path)}; }
    // From a stored word ("inbox", "Work%20Mail/Receipts"); none when it names no mailbox.
    static std::optional<Mailbox> fromWord(const QString &word);
    // The word of a mailbox: account "/" path, percent-encoded outside the URL path characters.
    static QString word(const QString &account, const QString &path);
    // "inbox", or mailbox "path" of account "account".
    QString reference() const;

    bool operator==(const Mailbox &) const = default;
};

// Text between double quotes, backslashes doubled first, then quotes escaped.
QString quoted(const QString &text);
QString unread(const QList<Mailbox> &boxes);
QString message(const QString &id, const Mailbox &box);
// The accounts and their mailboxes, and the inbox's unread count.
QString accounts();

} // namespace MailScripts

class MailScripting {
public:
    virtual ~MailScripting() = default;
    // The sentence saying why Mail cannot be read on this system at all;
    // none where Mail exists.
    virtual std::optional<QString> unavailable() const { return std::nullopt; }
    virtual bool isMailRunning() const = 0;
    virtual AutomationPermission permission(bool ask) const = 0;
    // Throws AppleMailError.
    virtual MailValue run(const QString &script) const = 0;
};

// Linux: there is no Mail to script.
class NoMailScripting final : public MailScripting {
public:
    static QString sentence();
    std::optional<QString> unavailable() const override { return sentence(); }
    bool isMailRunning() const override { return false; }
    AutomationPermission permission(bool) const override { return AutomationPermission::mailClosed; }
    MailValue run(const QString &) const override { throw AppleMailError::unavailable(); }
};
