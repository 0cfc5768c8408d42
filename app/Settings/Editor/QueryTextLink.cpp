#include "Settings/Editor/QueryTextLink.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtQuick/QQuickTextDocument>

#include <algorithm>

namespace {

// What QTextDocument::toPlainText makes of the document's own characters:
// paragraph and line separators (and frame marks) are line feeds, a
// no-break space a space.
void plain(QString &text)
{
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xfdd0:
        case 0xfdd1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
}

} // namespace

void QueryTextLink::setEditor(QQuickItem *editor)
{
    if (editor == m_editor)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    auto *quick = editor ? editor->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    m_document = quick ? quick->textDocument() : nullptr;
    m_text = m_document ? m_document->toPlainText() : QString();
    if (m_document)
        connect(m_document, &QTextDocument::contentsChange, this, &QueryTextLink::follow);
    // The model hears when the editor says its text changed, as it always
    // did; the text it gets is the followed copy.
    if (m_editor)
        connect(m_editor, SIGNAL(textChanged()), this, SLOT(handOn()));
    Q_EMIT editorChanged();
}

void QueryTextLink::setModel(MonitorEditorModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void QueryTextLink::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void QueryTextLink::follow(int position, int removed, int added)
{
    // The document ends in a paragraph separator its plain text does not hold.
    const int length = m_document->characterCount() - 1;
    position = std::clamp(position, 0, int(m_text.size()));
    removed = std::clamp(removed, 0, int(m_text.size()) - position);
    added = std::clamp(added, 0, std::max(0, length - position));
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();
    plain(inserted);
    m_text.replace(position, removed, inserted);
    // A change not followed whole: the text is read again.
    if (m_text.size() != length)
        m_text = m_document->toPlainText();
}

void QueryTextLink::handOn()
{
    if (m_active && m_model && m_text != m_model->queryText())
        m_model->setQueryText(m_text);
}

#include "moc_QueryTextLink.cpp"
