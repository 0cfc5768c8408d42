#pragma once
// A mailto: link to the support address with the subject and body filled in,
// so the user's mail program opens a ready message: general feedback, or a
// problem report with a short form and, below it, the diagnostic report.

#include <QtCore/QString>

#include <optional>

namespace FeedbackMail {

enum class Kind { feedback, problem };

// The support address, shown in the About pane too.
QString address();

// `system` is the system's own name and version (the report's first line
// has it too), so the context line names this system rather than another.
QString url(Kind kind, const QString &app, const QString &version, const QString &system,
            const std::optional<QString> &report);

} // namespace FeedbackMail
