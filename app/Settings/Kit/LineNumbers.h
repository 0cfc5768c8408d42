#pragma once
// The line numbers of the lines of a laid-out document that fall within a
// vertical range: only those blocks are visited, found from the top of the
// range, so a long text costs no more than what shows.

#include <QtCore/QList>
#include <QtCore/QString>

class QTextDocument;

namespace LineNumbers {

struct Label {
    int number;      // 1-based
    qreal baseline;  // in document coordinates
    bool operator==(const Label &) const = default;
};

// 1 + the line feeds before `index`.
int lineNumberAt(const QString &text, qsizetype index);
// The labels of the lines whose block meets [top, bottom); an empty text and
// the empty line after a final line feed have a number too.
QList<Label> visible(QTextDocument *document, qreal top, qreal bottom);

} // namespace LineNumbers
