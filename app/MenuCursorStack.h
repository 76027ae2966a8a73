// The cursor positions of a nested text menu: one cursor and one item count
// per level, the current level and a moved-this-frame flag. Plain data that
// menus keep inside their own records; it reads no input and draws nothing.
#pragma once

#include <cstdint>

struct MenuCursorStack {
    static constexpr int kLevels = 32;

    // A new stack: level 0, every cursor 0 and every count 1.
    MenuCursorStack();

    void Next();
    void Prev();
    void Push();
    void Pop();
    void SetItemCount(int32_t n);
    // Puts the current level's cursor at n as it stands (no wrap).
    void SetCursor(int32_t n);
    int32_t GetCursor() const { return cursor[depth]; }

    int32_t cursor[kLevels];
    int32_t count[kLevels];
    int32_t depth = 0;
    int32_t changed = 0;
};
