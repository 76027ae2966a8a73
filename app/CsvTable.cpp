/*
 * Turns comma-separated text into a grid that is read by row and column. Parse copies the kept
 * characters into one buffer, ends each cell with a NUL and records where cells and rows begin.
 * The getters all find their cell through CellOffset, so bad indexes and absent cells are handled
 * there and come out as an empty string or 0.
 */
#include "app/CsvTable.h"

#include <charconv>
#include <climits>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void CsvTable::Clear() {
    text_.clear();
    cells_.clear();
    // The single 0 is the start of the first row; each parsed row appends its end, so row r spans
    // entries r to r + 1.
    rowStart_.assign(1, 0);
    columns_ = 0;
    rows_ = 0;
}

// One pass over the lines. A line is a row when it holds anything but
// quotes (a line of commas is a row of empty cells); a comment line widens
// the table by its commas but is no row. Cells are stored per row, so no
// cell can land outside its row.
int CsvTable::Parse(const char* text, size_t length) {
    Clear();
    if (!text) return 1;
    // This is enough for the whole result: a kept character or comma takes one byte, a row's
    // closing NUL fits in the place of its CR LF, and the extra byte serves a last line without
    // one.
    text_.reserve(length + 1);
    size_t i = 0;
    size_t columns = 0;
    while (i < length) {
        // Only CR LF ends a line; a lone CR or LF stays in the cell as text.
        size_t end = i;
        while (end < length && !(text[end] == '\r' && end + 1 < length && text[end + 1] == '\n')) ++end;
        const size_t next = end < length ? end + 2 : length;
        // The slashes must be the first two characters; after a space or a quote the line counts
        // as a row.
        if (end - i >= 2 && text[i] == '/' && text[i + 1] == '/') {
            size_t cells = 1;
            for (size_t k = i; k < end; ++k) cells += text[k] == ',';
            if (cells > columns) columns = cells;
            i = next;
            continue;
        }
        bool hasCharacters = false;
        for (size_t k = i; k < end && !hasCharacters; ++k) hasCharacters = text[k] != '"';
        if (hasCharacters) {
            size_t cells = 0;
            cells_.push_back(static_cast<uint32_t>(text_.size()));
            ++cells;
            for (size_t k = i; k < end; ++k) {
                const char c = text[k];
                // Quotes do not protect commas, so a quoted "a,b" still makes two cells.
                if (c == '"') continue;
                if (c == ',') {
                    text_.push_back('\0');
                    cells_.push_back(static_cast<uint32_t>(text_.size()));
                    ++cells;
                } else {
                    text_.push_back(c);
                }
            }
            text_.push_back('\0');
            rowStart_.push_back(cells_.size());
            ++rows_;
            if (cells > columns) columns = cells;
        }
        i = next;
    }
    // A text of comments alone has columns but no rows, and is cleared here so that both counts
    // read 0.
    if (rows_ == 0 || columns == 0 || columns > static_cast<size_t>(INT_MAX)) {
        Clear();
        return 1;
    }
    columns_ = static_cast<int>(columns);
    return 1;
}

int64_t CsvTable::CellOffset(int row, int col) const {
    if (row < 0 || col < 0 || row >= rows_ || col >= columns_) return -1;
    const size_t first = rowStart_[static_cast<size_t>(row)];
    const size_t count = rowStart_[static_cast<size_t>(row) + 1] - first;
    // Rows may be shorter than the table is wide. After the lines "a,b,c" and "d", cell (1, 2)
    // passes the grid check, but row 1 holds one cell, so it is absent.
    if (static_cast<size_t>(col) >= count) return -1;
    const uint32_t offset = cells_[first + static_cast<size_t>(col)];
    const char c = text_[offset];
    if (c == '\0' || c == '#') return -1;
    return offset;
}

bool CsvTable::Has(int row, int col) const { return CellOffset(row, col) >= 0; }

// The pointer leads into the table's own buffer and is valid until the next Parse or the table's
// end.
const char* CsvTable::GetString(int row, int col) const {
    const int64_t offset = CellOffset(row, col);
    return offset < 0 ? "" : text_.data() + offset;
}

// Reads leading digits and ignores what follows, so "12px" gives 12 and a cell without digits
// gives 0.
int32_t CsvTable::GetInt(int row, int col) const {
    const char* p = GetString(row, col);
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap is one above INT32_MAX so that -2147483648 survives the negation below; a
        // positive value is cut to INT32_MAX afterwards.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // saturates
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

float CsvTable::GetFloat(int row, int col) const {
    const char* p = GetString(row, col);
    while (IsSpace(*p)) ++p;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* end = p;
    while (*end) ++end;
    float value = 0.0f;
    // On text that is no number, or one out of range, from_chars leaves value untouched, so the
    // result is 0.
    std::from_chars(p, end, value, std::chars_format::general);
    return negative ? -value : value;
}
