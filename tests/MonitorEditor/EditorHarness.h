#pragma once
// What the editor's tests build on: a real watch center over a temporary
// watches folder (its save is the editor's), the fake warehouse beside the
// providers this build has, a manual clock and a test run the test controls.

#include "EditorFakes.h"

#include "Settings/Editor/EditorDelays.h"
#include "Settings/Editor/MonitorEditorModel.h"
#include "Settings/Editor/MonitorEditorServices.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <functional>
#include <memory>

struct EditorHarness {
    EditorHarness();
    ~EditorHarness();

    QTemporaryDir home;
    std::shared_ptr<EditorFakeWarehouse> warehouse = std::make_shared<EditorFakeWarehouse>();
    std::shared_ptr<ManualEditorDelays> delays;
    ConnectorRegistry registry;
    std::unique_ptr<WatchCenter> center;
    // The test run: answers rows by default.
    std::function<ResultSet(const MonitorDraft &)> run;
    QStringList played;

    MonitorEditorServices services();
    QString watches() const;
    // Writes a monitor file into the watches folder; answers its path.
    QString write(const QString &name, const QByteArray &bytes);
    QByteArray read(const QString &name) const;
};

// Waits (processing events, so answers from the editor's pool arrive) until
// the condition holds or two seconds pass.
bool editorWaitFor(const std::function<bool()> &condition, int ms = 2000);
ResultSet editorTable(const QStringList &columns, int rows, bool truncated = false);
