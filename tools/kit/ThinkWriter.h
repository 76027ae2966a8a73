// Think files of the computer opponent, from a readable source: one node a
// line, fields by name, grouped under "list <n>" lines; '#' starts a comment.
//
//     list 0
//     node weight=40 action=3 maxdx=30 next=-1    # walk in while far
//
// Fields (all optional): weight (1), wflags, own and opp (state masks,
// 0x7FFFFFFF: always), mindx, mindy, maxdx, maxdy, action, aflags, param,
// next (-1). Numbers take C notation (0x.., negative decimals); gaps are
// floats. Lists not named stay missing (a null table entry).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct ThinkNodeSource {
    int32_t weight = 1;
    uint32_t weightFlags = 0;
    uint32_t ownMask = 0x7FFFFFFF;
    uint32_t oppMask = 0x7FFFFFFF;
    float minDx = 0, minDy = 0, maxDx = 0, maxDy = 0;
    uint32_t action = 0;
    uint32_t actionFlags = 0;
    int32_t param = 0;
    int32_t next = -1;
};

struct ThinkSource {
    // lists[i]: the nodes of list i (the end node is added by the writer);
    // present[i] false: the table entry is null.
    std::vector<std::vector<ThinkNodeSource>> lists;
    std::vector<bool> present;
};

// False with a message naming the line for a malformed line.
bool ParseThinkSource(std::string_view text, ThinkSource* out, std::string* error);
// The file image: header "CTT ", the list table, the lists.
Bytes WriteThinkFile(const ThinkSource& source);

}  // namespace kit
