#pragma once
// Opening at login: an XDG autostart entry, quenlark.desktop in
// $XDG_CONFIG_HOME/autostart. It is on when our entry is there; a file of
// that name that is not ours, or not a desktop entry at all, is reported and
// never overwritten.

#include <QtCore/QString>

#include <stdexcept>

class Autostart {
public:
    enum class State { absent, enabled, disabled, foreign, broken };

    class Refused : public std::runtime_error {
    public:
        explicit Refused(const QString &sentence) : std::runtime_error(sentence.toStdString()), sentence(sentence) {}
        QString sentence;
    };

    // `configHome` is $XDG_CONFIG_HOME (or ~/.config); `program` the
    // executable the entry starts.
    Autostart(QString configHome, QString program);
    virtual ~Autostart() = default;

    QString path() const;
    virtual State state() const;
    // Writes our entry (atomically). Throws Refused for a file that is not ours.
    virtual void enable();
    // Removes our entry; a missing one is fine. Throws Refused for a file that
    // is not ours.
    virtual void disable();

    // The entry's text for a program path (quoted as the desktop entry rules
    // ask when it holds a blank or a reserved character).
    static QString entryText(const QString &program);
    static QString quotedExec(const QString &program);
    static QString defaultConfigHome();

private:
    void refuseIfNotOurs(State state) const;
    QString m_configHome;
    QString m_program;
};
