// The one entry point of quenlark-app.so: the executable loads this module
// only when it starts the application, and calls this function once.

#include "Inbox/InboxLaunch.h"
#include "Shell/ApplicationMain.h"

#include <QtCore/qcompilerdetection.h>

extern "C" Q_DECL_EXPORT int quenlark_run_application(int argc, char **argv)
{
    return ApplicationMain::run(argc, argv, InboxLaunch::install);
}
