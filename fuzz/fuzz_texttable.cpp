// Text tables of any content: every cell read stays inside the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/CsvTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CsvTable table;
    table.Parse(reinterpret_cast<const char*>(data), size);
    int present = 0;
    for (int r = -1; r <= table.Rows(); ++r)
        for (int c = -1; c <= table.Columns(); ++c) {
            const char* s = table.GetString(r, c);
            if (table.Has(r, c) != (s[0] != '\0' && s[0] != '#')) std::abort();
            present += std::strlen(s) > 0;
            table.GetInt(r, c);
            table.GetFloat(r, c);
        }
    if (present > 0 && (table.Rows() == 0 || table.Columns() == 0)) std::abort();
    return 0;
}
