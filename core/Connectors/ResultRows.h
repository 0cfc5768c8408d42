#pragma once
// The rows of a result, held compactly: the UTF-8 bytes of every present
// cell one after another in one buffer, one 32-bit end offset per cell and
// one 32-bit end per row. A cell's text is made only when it is read, an
// absent cell (SQL NULL) costs its offset and nothing else, and a result of
// a million rows is three blocks of memory instead of millions of strings.
//
// Rows are still built and read as lists of optional texts (ResultRow), the
// convenient form for providers and tests; the wire clients append received
// bytes cell by cell.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>

// A cell is the source's text, or nothing for SQL NULL or a missing value.
using ResultCell = std::optional<QString>;
// A row may be shorter than the columns (the rest count as absent) or longer
// (the extra cells are ignored).
using ResultRow = QList<ResultCell>;

// The blocks of PlainArray. A block of `capacity` bytes grows to `bytes`,
// keeping its first `used` bytes; throws std::bad_alloc. A large block is a
// mapping of its own, backed by huge pages where the system offers them on
// request, and released by plainArrayFree with the same capacity.
void *plainArrayGrow(void *data, size_t capacity, size_t used, size_t bytes);
void plainArrayFree(void *data, size_t capacity);

// A growing array of plain values in one block (plainArrayGrow). It grows by
// doubling; a large block moves by remapping its pages instead of copying
// them, so a large result is neither copied while it grows nor touched
// twice. Copies are deep.
template<typename T>
class PlainArray {
public:
    PlainArray() = default;
    PlainArray(const PlainArray &other) { *this = other; }
    PlainArray(PlainArray &&other) noexcept { swap(other); }
    PlainArray &operator=(const PlainArray &other)
    {
        if (this != &other) {
            resize(0);
            append(other.m_data, other.m_size);
        }
        return *this;
    }
    PlainArray &operator=(PlainArray &&other) noexcept
    {
        swap(other);
        return *this;
    }
    ~PlainArray() { plainArrayFree(m_data, size_t(m_capacity) * sizeof(T)); }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const T *data() const { return m_data; }
    const T &operator[](qsizetype i) const { return m_data[i]; }
    const T &last() const { return m_data[m_size - 1]; }
    void append(T value)
    {
        if (m_size == m_capacity)
            grow(1);
        m_data[m_size++] = value;
    }
    void append(const T *values, qsizetype count)
    {
        if (count <= 0)
            return;
        if (m_capacity - m_size < count)
            grow(count);
        std::memcpy(m_data + m_size, values, size_t(count) * sizeof(T));
        m_size += count;
    }
    // Shrinks only (the capacity stays).
    void resize(qsizetype size) { m_size = std::min(size, m_size); }
    bool operator==(const PlainArray &other) const
    {
        return m_size == other.m_size && (m_size == 0 || std::memcmp(m_data, other.m_data, size_t(m_size) * sizeof(T)) == 0);
    }

private:
    void swap(PlainArray &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    void grow(qsizetype more)
    {
        qsizetype capacity = std::max<qsizetype>(m_capacity * 2, 4096 / qsizetype(sizeof(T)));
        while (capacity - m_size < more)
            capacity *= 2;
        m_data = static_cast<T *>(plainArrayGrow(m_data, size_t(m_capacity) * sizeof(T), size_t(m_size) * sizeof(T),
                                                 size_t(capacity) * sizeof(T)));
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

class ResultRows {
public:
    // The memory a result of a query may hold before the client cuts it and
    // marks it truncated.
    static constexpr qint64 defaultBudget = qint64(256) << 20;
    // The most text one ResultRows can hold; appending more throws.
    static constexpr qint64 largestText = (qint64(1) << 30) - 1;

    ResultRows() = default;
    ResultRows(std::initializer_list<ResultRow> rows);
    ResultRows(const QList<ResultRow> &rows); // NOLINT: a list of rows is a result's rows

    qsizetype size() const { return m_rowEnds.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_rowEnds.isEmpty(); }
    // The cells row `row` holds (it may differ from the column count).
    qsizetype cellCount(qsizetype row) const { return rowEnd(row) - rowStart(row); }

    // Cell `column` of row `row`; absent past the row's end. The text is made here.
    ResultCell cell(qsizetype row, qsizetype column) const;
    bool isAbsent(qsizetype row, qsizetype column) const;
    // The cell's UTF-8 bytes, absent past the row's end. They are the rows'
    // own (no copy, valid until the rows change), except for a text that is
    // not valid Unicode (a lone surrogate a provider gave): that one is held
    // as given and answered converted, as QString::toUtf8 does.
    std::optional<QByteArray> utf8(qsizetype row, qsizetype column) const;

    // A whole row, made of fresh texts.
    ResultRow operator[](qsizetype row) const { return at(row); }
    ResultRow at(qsizetype row) const;
    ResultRow value(qsizetype row) const { return row >= 0 && row < size() ? at(row) : ResultRow(); }
    ResultRow first() const { return at(0); }
    ResultRow last() const { return at(size() - 1); }
    ResultRows mid(qsizetype position, qsizetype length = -1) const;
    QList<ResultRow> toList() const;

    void append(const ResultRow &row);
    void insert(qsizetype position, const ResultRow &row);
    void removeLast();
    void clear();

    // Building a row cell by cell, as the wire clients do: cells appended
    // after the last endRow() form the next row.
    void appendAbsent();
    // Received bytes; a sequence that is not UTF-8 becomes U+FFFD as
    // QString::fromUtf8 reads it, so the text read back is the same.
    void appendUTF8(QByteArrayView bytes);
    void appendText(QStringView text);
    void endRow();

    // The bytes these rows hold (text, cell and row offsets).
    qint64 memoryUse() const
    {
        return m_text.size() + qint64(m_cellEnds.size() + m_rowEnds.size()) * qint64(sizeof(quint32));
    }

    bool operator==(const ResultRows &other) const
    {
        return m_rowEnds == other.m_rowEnds && m_cellEnds == other.m_cellEnds && m_text == other.m_text;
    }
    friend bool operator==(const ResultRows &rows, const QList<ResultRow> &list) { return rows == ResultRows(list); }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ResultRow;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = ResultRow;

        const_iterator() = default;
        const_iterator(const ResultRows *rows, qsizetype row) : m_rows(rows), m_row(row) {}
        ResultRow operator*() const { return m_rows->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        const_iterator &operator--()
        {
            --m_row;
            return *this;
        }
        const_iterator operator+(qsizetype n) const { return {m_rows, m_row + n}; }
        const_iterator operator-(qsizetype n) const { return {m_rows, m_row - n}; }
        qsizetype operator-(const_iterator other) const { return m_row - other.m_row; }
        bool operator==(const const_iterator &other) const { return m_row == other.m_row; }

    private:
        const ResultRows *m_rows = nullptr;
        qsizetype m_row = 0;
    };
    using iterator = const_iterator;
    using value_type = ResultRow;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

private:
    // The top bit of a cell's end marks an absent cell, the next one a cell
    // held as UTF-16 because it is not valid Unicode; the rest is the offset.
    static constexpr quint32 absentFlag = 0x80000000u;
    static constexpr quint32 utf16Flag = 0x40000000u;
    static constexpr quint32 offsetMask = 0x3FFFFFFFu;

    qsizetype rowStart(qsizetype row) const { return row > 0 ? qsizetype(m_rowEnds[row - 1]) : 0; }
    qsizetype rowEnd(qsizetype row) const { return qsizetype(m_rowEnds[row]); }
    qsizetype cellStart(qsizetype cell) const { return cell > 0 ? qsizetype(m_cellEnds[cell - 1] & offsetMask) : 0; }
    // The cell's index in m_cellEnds, or -1 past the row's end.
    qsizetype cellIndex(qsizetype row, qsizetype column) const
    {
        const qsizetype start = rowStart(row);
        return column >= 0 && column < rowEnd(row) - start ? start + column : -1;
    }
    void appendBytes(const char *data, qsizetype size, quint32 flags);
    void appendRow(const ResultRow &row);

    PlainArray<char> m_text;
    PlainArray<quint32> m_cellEnds;
    PlainArray<quint32> m_rowEnds;
};
