// The test card: the test bar and the preview of what the test read.
#include "Settings/Editor/MonitorEditorModel.h"

#include "Settings/Editor/EditorWords.h"
#include "Support/WhitespaceAndNewlines.h"

QString TestRunCard::testError() const
{
    return m_page.m_testError;
}

bool TestRunCard::testHasRows() const
{
    // The rows may be absent, so they are tested before they are read. A test that read an empty
    // table also answers false.
    return m_page.m_testRows && !m_page.m_testRows->rows.isEmpty();
}

RowsTableModel *TestRunCard::previewRows() const
{
    return m_page.m_previewRows;
}

bool TestRunCard::testShowsItems() const
{
    return m_page.m_previewItemCount > 0;
}

QVariantList TestRunCard::previewItems() const
{
    return m_page.m_previewItems;
}

bool TestRunCard::canTest() const
{
    // A running test blocks another one, and a closed or raw editor has nothing to test. After
    // that, a query of only spaces and line breaks counts as empty.
    if (!m_page.m_open || m_page.m_raw || m_page.m_testState == MonitorEditorModel::TestState::running)
        return false;
    return !Text::trimmedWhitespaceAndNewlines(m_page.current().sql).isEmpty();
}

QString TestRunCard::testState() const
{
    switch (m_page.m_testState) {
    case MonitorEditorModel::TestState::idle:
        return QStringLiteral("idle");
    case MonitorEditorModel::TestState::running:
        return QStringLiteral("running");
    case MonitorEditorModel::TestState::rows:
        return QStringLiteral("rows");
    case MonitorEditorModel::TestState::failure:
        return QStringLiteral("failure");
    }
    // There is no default case, so a compiler can warn when a state is added and not handled here.
    // This return covers a value outside the enum.
    return QStringLiteral("idle");
}

QString TestRunCard::testStatus() const
{
    switch (m_page.m_testState) {
    case MonitorEditorModel::TestState::rows:
        // The rows are read here without a check, so whoever sets the rows state must have filled
        // m_testRows first.
        return EditorWords::rowCount(m_page.m_testRows->rows.size(), m_page.m_testRows->isTruncated, m_page.m_kind.noun);
    case MonitorEditorModel::TestState::failure:
        return QStringLiteral("Failed");
    default:
        return EditorWords::testIdle();
    }
}

QString TestRunCard::previewMoreText() const
{
    if (m_page.m_previewItemCount <= MonitorEditorModel::previewItemLimit)
        return QString();
    // The count covers the items found, not just those shown: three items above the limit read as
    // three more.
    return EditorWords::andMore(m_page.m_kind.noun, m_page.m_previewItemCount - MonitorEditorModel::previewItemLimit);
}

QString TestRunCard::noMatchesText() const
{
    return EditorWords::noMatches(m_page.m_kind.noun);
}
