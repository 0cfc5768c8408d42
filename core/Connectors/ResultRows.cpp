/*
 * Stores rows by appending each cell's bytes to one text buffer and noting where cells and rows
 * end; a start is the end before it. Cells come in through appendUTF8, appendText or appendAbsent,
 * and endRow closes the row. Reading goes the other way: row ends give a cell's index, and cell
 * ends give its bytes and flags. The buffers grow through plainArrayGrow, which changes from the
 * heap to a mapping once a block is large.
 */
#include "Connectors/ResultRows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <sys/mman.h>

namespace {

// Whether the bytes are well-formed UTF-8 that QString::fromUtf8 reads
// without replacing anything, so they can be kept as received: no overlong
// forms, no surrogates, nothing past U+10FFFF, no sequence cut short, and no
// byte-order mark in front (which a reader might drop).
bool isPlainUTF8(const unsigned char *bytes, qsizetype size)
{
    qsizetype i = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return false;
    while (i < size) {
        if (i + 8 <= size) {
            quint64 eight;
            std::memcpy(&eight, bytes + i, sizeof eight);
            // A byte of 0x80 or more sets one of these top bits, so eight ASCII bytes are passed
            // in a single test.
            if (!(eight & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        qsizetype length = 0;
        // Bounds for the second byte alone, narrowed by the lead: 0xE0 and 0xF0 raise the low end
        // against overlong forms, 0xED stops before the surrogates and 0xF4 before anything past
        // U+10FFFF. So ED A0 80 fails, as A0 is above 9F.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (qsizetype k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Whether every surrogate of the text is half of a pair.
bool isValidUnicode(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0xD800 || unit > 0xDFFF)
            continue;
        // A low surrogate met here has no high one before it, since the second half of a pair is
        // skipped below.
        if (unit > 0xDBFF || i + 1 >= size)
            return false;
        const char16_t next = text[i + 1].unicode();
        if (next < 0xDC00 || next > 0xDFFF)
            return false;
        ++i;
    }
    return true;
}

} // namespace

namespace {

// From this size on a block is a mapping of its own. Every first touch of a
// 4 KiB page costs a fault, and on a virtual machine a dear one, so a result
// of many megabytes is better filled in 2 MiB pages; a mapping of its own
// also grows by moving its pages instead of copying them.
constexpr size_t mappedBlock = size_t(4) << 20;

} // namespace

// The capacity alone tells who owns the block: below mappedBlock it is the heap, from there on a
// mapping. Callers must therefore pass the exact capacity of the last growth, here and to
// plainArrayFree. When PlainArray doubles from 4096 bytes, the step from 2 MiB to 4 MiB is the one
// that changes allocator.
void *plainArrayGrow(void *data, size_t capacity, size_t used, size_t bytes)
{
    if (bytes < mappedBlock) {
        void *grown = std::realloc(data, bytes);
        if (!grown)
            throw std::bad_alloc();
        return grown;
    }
    if (capacity >= mappedBlock) {
        void *grown = mremap(data, capacity, bytes, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
            throw std::bad_alloc();
        return grown;
    }
    void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    // A refusal leaves ordinary pages, which work the same.
    madvise(mapped, bytes, MADV_HUGEPAGE);
    // The old block is still heap memory here, or null with nothing used, so it is copied and
    // released with free.
    if (used > 0)
        std::memcpy(mapped, data, used);
    std::free(data);
    return mapped;
}

void plainArrayFree(void *data, size_t capacity)
{
    if (capacity >= mappedBlock)
        munmap(data, capacity);
    else
        std::free(data);
}

ResultRows::ResultRows(std::initializer_list<ResultRow> rows)
{
    for (const ResultRow &row : rows)
        appendRow(row);
}

ResultRows::ResultRows(const QList<ResultRow> &rows)
{
    for (const ResultRow &row : rows)
        appendRow(row);
}

bool ResultRows::isAbsent(qsizetype row, qsizetype column) const
{
    const qsizetype index = cellIndex(row, column);
    return index < 0 || (m_cellEnds[index] & absentFlag);
}

std::optional<QByteArray> ResultRows::utf8(qsizetype row, qsizetype column) const
{
    const qsizetype index = cellIndex(row, column);
    if (index < 0 || (m_cellEnds[index] & absentFlag))
        return std::nullopt;
    const qsizetype start = cellStart(index);
    const qsizetype end = qsizetype(m_cellEnds[index] & offsetMask);
    if (!(m_cellEnds[index] & utf16Flag))
        return QByteArray::fromRawData(m_text.data() + start, end - start);
    return cell(row, column)->toUtf8();
}

ResultCell ResultRows::cell(qsizetype row, qsizetype column) const
{
    const qsizetype index = cellIndex(row, column);
    if (index < 0 || (m_cellEnds[index] & absentFlag))
        return std::nullopt;
    const qsizetype start = cellStart(index);
    const qsizetype end = qsizetype(m_cellEnds[index] & offsetMask);
    if (!(m_cellEnds[index] & utf16Flag))
        return QString::fromUtf8(m_text.data() + start, end - start);
    // Two bytes make one code unit. They are copied with memcpy because the cell may start at an
    // odd offset in the text buffer.
    QString text((end - start) / 2, Qt::Uninitialized);
    std::memcpy(text.data(), m_text.data() + start, size_t(end - start));
    return text;
}

ResultRow ResultRows::at(qsizetype row) const
{
    const qsizetype count = cellCount(row);
    ResultRow cells;
    cells.reserve(count);
    for (qsizetype column = 0; column < count; ++column)
        cells.append(cell(row, column));
    return cells;
}

QList<ResultRow> ResultRows::toList() const
{
    QList<ResultRow> list;
    list.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        list.append(at(row));
    return list;
}

ResultRows ResultRows::mid(qsizetype position, qsizetype length) const
{
    position = std::clamp<qsizetype>(position, 0, size());
    const qsizetype last = length < 0 ? size() : std::min(size(), position + length);
    ResultRows out;
    if (position >= last)
        return out;
    const qsizetype firstCell = rowStart(position);
    const qsizetype lastCell = rowEnd(last - 1);
    // Offsets in the copy count from its own first byte and cell, so both kinds are shifted down
    // while the flag bits are kept. With cell ends 3, 5, 9, 10 and two cells a row, mid(1, 1)
    // takes the last two cells, subtracts 5 and stores the ends 4 and 5, with a row end of 2.
    const quint32 textStart = quint32(cellStart(firstCell));
    const quint32 textEnd = lastCell > 0 ? m_cellEnds[lastCell - 1] & offsetMask : 0;
    out.m_text.append(m_text.data() + textStart, textEnd - textStart);
    for (qsizetype i = firstCell; i < lastCell; ++i)
        out.m_cellEnds.append(((m_cellEnds[i] & offsetMask) - textStart) | (m_cellEnds[i] & ~offsetMask));
    for (qsizetype i = position; i < last; ++i)
        out.m_rowEnds.append(quint32(m_rowEnds[i] - firstCell));
    return out;
}

void ResultRows::append(const ResultRow &row)
{
    appendRow(row);
}

void ResultRows::insert(qsizetype position, const ResultRow &row)
{
    if (position >= size()) {
        appendRow(row);
        return;
    }
    // Rows are kept in one run of text, so a row in the middle means
    // rebuilding the ones after it; only tests and small tables do this.
    ResultRows rebuilt = mid(0, position);
    rebuilt.appendRow(row);
    for (qsizetype i = position; i < size(); ++i)
        rebuilt.appendRow(at(i));
    *this = std::move(rebuilt);
}

void ResultRows::removeLast()
{
    // Expects at least one row. The row end goes first because the new last row tells how many
    // cells stay, and the last of those cells how much text. Cells appended since the last endRow
    // are dropped too.
    m_rowEnds.resize(m_rowEnds.size() - 1);
    const qsizetype cells = m_rowEnds.isEmpty() ? 0 : qsizetype(m_rowEnds.last());
    m_cellEnds.resize(cells);
    m_text.resize(cells > 0 ? qsizetype(m_cellEnds.last() & offsetMask) : 0);
}

void ResultRows::clear()
{
    m_text.resize(0);
    m_cellEnds.resize(0);
    m_rowEnds.resize(0);
}

void ResultRows::appendBytes(const char *data, qsizetype size, quint32 flags)
{
    const qint64 end = qint64(m_text.size()) + size;
    // largestText equals offsetMask, so an end that passes this test cannot reach the two flag
    // bits. Testing before both appends keeps text and cell ends in step when it throws.
    if (end > largestText)
        throw std::length_error("a result of more than 1 GiB of text");
    m_text.append(data, size);
    m_cellEnds.append(quint32(end) | flags);
}

void ResultRows::appendAbsent()
{
    // An absent cell still records the current text size, since the next cell takes its start from
    // here.
    m_cellEnds.append(quint32(m_text.size()) | absentFlag);
}

void ResultRows::appendUTF8(QByteArrayView bytes)
{
    if (isPlainUTF8(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size())) {
        appendBytes(bytes.data(), bytes.size(), 0);
        return;
    }
    appendText(QString::fromUtf8(bytes));
}

void ResultRows::appendText(QStringView text)
{
    // toUtf8 would replace a lone surrogate, so such a text is kept as raw code units and cell()
    // can give back the same text.
    if (!isValidUnicode(text)) {
        appendBytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2, utf16Flag);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    appendBytes(bytes.constData(), bytes.size(), 0);
}

void ResultRows::endRow()
{
    if (m_cellEnds.size() > qsizetype(0xFFFFFFFFu))
        throw std::length_error("a result of more than 4 billion cells");
    // A row without cells repeats the previous end and still counts as a row.
    m_rowEnds.append(quint32(m_cellEnds.size()));
}

void ResultRows::appendRow(const ResultRow &row)
{
    for (const ResultCell &cell : row) {
        if (cell)
            appendText(*cell);
        else
            appendAbsent();
    }
    endRow();
}
