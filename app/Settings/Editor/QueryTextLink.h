#pragma once
// Hands what is typed in the code editor to the monitor editor's model.
// Read through QML, a long query would be copied out of the editor's
// document and into a script string at every keystroke, and the script heap
// swept for it; the link keeps its own copy of the text instead and applies
// each edit of the document to it, so a keystroke costs what it changed.

#include "Settings/Editor/MonitorEditorModel.h"

#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

class QTextDocument;

class QueryTextLink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The code editor's TextEdit.
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(MonitorEditorModel *model READ model WRITE setModel NOTIFY modelChanged)
    // Off while the model's own text is being put into the editor.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    using QObject::QObject;

    QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);
    MonitorEditorModel *model() const { return m_model; }
    void setModel(MonitorEditorModel *model);
    bool active() const { return m_active; }
    void setActive(bool active);
    // The editor's text as followed edit by edit.
    QString text() const { return m_text; }

Q_SIGNALS:
    void editorChanged();
    void modelChanged();
    void activeChanged();

private Q_SLOTS:
    void handOn();

private:
    void follow(int position, int removed, int added);

    QPointer<QQuickItem> m_editor;
    QPointer<QTextDocument> m_document;
    QPointer<MonitorEditorModel> m_model;
    bool m_active = true;
    QString m_text;
};
