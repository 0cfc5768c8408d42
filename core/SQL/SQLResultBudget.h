#pragma once
// The memory budget of a database answer, counted against what its rows cost
// once decoded: what the rows hold, and the copies that reading the largest
// of them makes (the received message while it is decoded, and its cells
// made text twice, as read and as shown, at two bytes a character). A row of
// 250 MiB "inside" a 256 MiB budget counted by its bytes alone took 1.8 GB.

#include "Connectors/ResultRows.h"

#include <algorithm>

class SQLResultBudget {
public:
    // Bytes of the largest row counted again per byte it holds.
    static constexpr qint64 decodedCopies = 5;

    explicit SQLResultBudget(qint64 bytes) : m_bytes(bytes) {}

    // What the rows cost against the budget.
    qint64 use(const ResultRows &rows) const { return rows.memoryUse() + decodedCopies * m_largestRow; }
    bool isSpent(const ResultRows &rows) const { return use(rows) > m_bytes; }
    // The most received bytes one more row may have for the rows to stay
    // within the budget; 0 when no row fits. A row no larger than the largest
    // so far adds only its bytes; a larger one raises the copies counted.
    qint64 roomForRow(const ResultRows &rows) const
    {
        const qint64 asLarge = std::min(m_bytes - use(rows), m_largestRow);
        const qint64 larger = (m_bytes - rows.memoryUse()) / (decodedCopies + 1);
        return std::max<qint64>({asLarge, larger > m_largestRow ? larger : 0, 0});
    }
    // Notes a row taken of `bytes` received bytes.
    void took(qint64 bytes) { m_largestRow = std::max(m_largestRow, bytes); }

private:
    qint64 m_bytes;
    qint64 m_largestRow = 0;
};
