// The footer: the one problem that blocks saving, the save's own error and
// a conflict with the file on disk.
#include "Settings/Editor/MonitorEditorModel.h"


bool FooterCard::isEdited() const
{
    return m_page.isEdited();
}

QString FooterCard::problem() const
{
    return m_page.problemText().value_or(QString());
}

QString FooterCard::saveError() const
{
    return m_page.m_saveError.value_or(QString());
}

bool FooterCard::footerIsError() const
{
    return m_page.m_saveError.has_value();
}

QString FooterCard::saveTitle() const
{
    return m_page.m_isNew ? QStringLiteral("Create Monitor") : QStringLiteral("Save Changes");
}

bool FooterCard::hasConflict() const
{
    return m_page.m_conflictDisk.has_value();
}

QString FooterCard::conflictDiskText() const
{
    return m_page.m_conflictDisk.value_or(QString());
}

QString FooterCard::conflictOurText() const
{
    return m_page.m_conflictOurs.value_or(QString());
}

// Picks one text by rank: the save's error, then the open problem in raw mode, then the current
// problem, empty when there is none.
QString FooterCard::footerMessage() const
{
    if (m_page.m_saveError)
        return *m_page.m_saveError;
    // The open problem stands in only while the page still reports a problem; once that clears,
    // the message is empty.
    if (m_page.m_raw && m_page.m_openProblem.size() && m_page.problemText())
        return m_page.m_openProblem;
    return problem();
}

bool FooterCard::canSave() const
{
    if (!m_page.m_open)
        return false;
    // Raw text must be edited before it can be saved; the form only has to be free of problems, so
    // an untouched draft passes.
    if (m_page.m_raw)
        return m_page.isEdited() && !m_page.problemText();
    return !m_page.problemText();
}
