#pragma once
// Why a monitor file cannot be used. Its message() is the sentence shown
// beside the monitor.

#include "Support/Errors.h"

#include <QtCore/QString>

class WatchFileError : public QuenlarkError {
public:
    enum class Case { invalidValue, notReadOnly, unknownKind, noStatement, tooLarge };

    static WatchFileError invalidValue(QString key, QString value, QString reason);
    // The first keyword of the query, or "nothing readable".
    static WatchFileError notReadOnly(QString keyword);
    // A monitor kind that no connector of this build provides.
    static WatchFileError unknownKind(QString kind);
    static WatchFileError noStatement();
    // A file past the size a monitor file may have ("1 MB"), never read.
    static WatchFileError tooLarge(QString limit);

    Case errorCase() const { return m_case; }
    const QString &key() const { return m_key; }
    const QString &value() const { return m_value; }
    const QString &reason() const { return m_reason; }
    const QString &keyword() const { return m_keyword; }
    const QString &kind() const { return m_kind; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::configuration; }

    bool operator==(const WatchFileError &other) const
    {
        return m_case == other.m_case && m_key == other.m_key && m_value == other.m_value
            && m_reason == other.m_reason && m_keyword == other.m_keyword && m_kind == other.m_kind;
    }

private:
    explicit WatchFileError(Case c) : m_case(c) {}

    Case m_case;
    QString m_key;
    QString m_value;
    QString m_reason;
    QString m_keyword;
    QString m_kind;
};
