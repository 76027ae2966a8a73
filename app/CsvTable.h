// A small comma-separated text table (stage, effect and panel settings):
// rows end with CR LF, "//" lines are comments, '"' is dropped wherever it
// stands, and empty cells or cells starting with '#' read as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CsvTable {
public:
    // Builds the grid; answers 1. A text with no rows leaves the table empty.
    int Parse(const char* text, size_t length);

    // The cell's text, or "" for an absent cell or one outside the grid.
    const char* GetString(int row, int col) const;
    int32_t GetInt(int row, int col) const;
    float GetFloat(int row, int col) const;
    bool Has(int row, int col) const;

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

private:
    void Clear();
    // Offset of the cell's text in text_, or -1.
    int64_t CellOffset(int row, int col) const;

    std::vector<char> text_;        // the cells, each NUL-terminated
    std::vector<uint32_t> cells_;   // every row's cells, row after row
    std::vector<size_t> rowStart_;  // rows_ + 1 entries into cells_
    int columns_ = 0;
    int rows_ = 0;
};
