/*
 * Moves a menu's cursor within the level that depth selects; the levels above keep their cursor
 * and count, so Pop returns to them untouched.
 */
#include "app/MenuCursorStack.h"

MenuCursorStack::MenuCursorStack() {
    for (int i = 0; i < kLevels; ++i) {
        cursor[i] = 0;
        count[i] = 1;
    }
}

void MenuCursorStack::Next() {
    int32_t& c = cursor[depth];
    ++c;
    // Unsigned, so a count of 0 or less wraps every cursor to 0.
    if (static_cast<uint32_t>(c) >= static_cast<uint32_t>(count[depth])) c = 0;
    changed = 1;
}

void MenuCursorStack::Prev() {
    int32_t& c = cursor[depth];
    --c;
    if (c < 0) c = count[depth] - 1;
    changed = 1;
}

// At the deepest level, 31, depth stays put and that same level is cleared instead.
void MenuCursorStack::Push() {
    if (depth < kLevels - 1) ++depth;
    cursor[depth] = 0;
    count[depth] = 0;
    changed = 0;
}

void MenuCursorStack::Pop() {
    if (depth > 0) --depth;
    changed = 0;
}

void MenuCursorStack::SetItemCount(int32_t n) {
    count[depth] = n;
    if (cursor[depth] >= n) cursor[depth] = n - 1;
}

void MenuCursorStack::SetCursor(int32_t n) { cursor[depth] = n; }
