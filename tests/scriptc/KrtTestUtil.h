// Helpers of the compiler tests: compiling text in process, and building
// expected objects straight from the format's description.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scriptc/KrtParser.h"

namespace krttest {

using Bytes = std::vector<uint8_t>;

struct Compiled {
    bool ok = false;
    Bytes object;
    std::string messages;
};

inline Compiled Compile(const std::string& text) {
    Compiled c;
    krt::Reporter rep;
    rep.compile = [&c](const char* m) { c.messages += m; };
    rep.preprocess = rep.compile;
    c.ok = krt::CompileText(text, c.object, rep);
    return c;
}

inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutF(Bytes& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
}
inline void PutKey(Bytes& b, const char* name) {
    size_t n = std::strlen(name);
    for (size_t i = 0; i < 8; ++i) b.push_back(i < n ? uint8_t(name[i]) : 0);
}
inline void Pad16(Bytes& b) {
    while (b.size() % 16) b.push_back(0);
}

// One instruction: opcode, byte count, parameters.
inline Bytes Ins(uint32_t op, const Bytes& params = {}) {
    Bytes b;
    Put32(b, op);
    Put32(b, uint32_t(params.size()));
    b.insert(b.end(), params.begin(), params.end());
    return b;
}
inline Bytes Terminate() { return Ins(76); }

// Parameter fields, in stored order.
struct P {
    Bytes b;
    P& i(int32_t v) { Put32(b, uint32_t(v)); return *this; }
    P& u(uint32_t v) { Put32(b, v); return *this; }
    P& f(float v) { PutF(b, v); return *this; }
    P& k(const char* n) { PutKey(b, n); return *this; }
    operator Bytes() const { return b; }
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Section {
    const char* name;
    Bytes in, out, loop;  // whole lists, Terminate included
};

// The layout: header, Initialize list, table, then each section's lists,
// every block on a multiple of 16.
inline Bytes Object(const Bytes& init, const std::vector<Section>& sections) {
    Bytes body = init;
    Pad16(body);
    const uint32_t table = 16 + uint32_t(body.size());
    Bytes out = {'K', 'R', 'O', ' '};
    Put32(out, 0x100);
    Put32(out, table);
    Put32(out, uint32_t(sections.size()));
    out.insert(out.end(), body.begin(), body.end());
    uint32_t next = table + 32 * uint32_t(sections.size());
    next = (next + 15) & ~15u;
    for (const Section& s : sections) {
        PutKey(out, s.name);
        for (const Bytes* l : {&s.in, &s.out, &s.loop}) {
            Put32(out, next);
            next += (uint32_t(l->size()) + 15) & ~15u;
        }
        for (int z = 0; z < 12; ++z) out.push_back(0);
    }
    Pad16(out);
    for (const Section& s : sections)
        for (const Bytes* l : {&s.in, &s.out, &s.loop}) {
            out.insert(out.end(), l->begin(), l->end());
            Pad16(out);
        }
    return out;
}

// The parameter bytes of the first instruction of the first action's in
// list of a compiled object (what a one-instruction source produces).
inline Bytes FirstInParams(const Bytes& obj, uint32_t* opcode = nullptr) {
    auto rd = [&](size_t at) {
        return uint32_t(obj[at]) | uint32_t(obj[at + 1]) << 8 | uint32_t(obj[at + 2]) << 16 |
               uint32_t(obj[at + 3]) << 24;
    };
    if (obj.size() < 16) return {};
    uint32_t table = rd(8);
    if (rd(12) == 0 || table + 32 > obj.size()) return {};
    uint32_t in = rd(table + 8);
    if (in + 8 > obj.size()) return {};
    uint32_t n = rd(in + 4);
    if (opcode) *opcode = rd(in);
    if (in + 8 + n > obj.size()) return {};
    return Bytes(obj.begin() + in + 8, obj.begin() + in + 8 + n);
}

// A source with one instruction in the in block of action "T".
inline std::string InAction(const std::string& statement) {
    return "Action \"T\" {\nin {\n" + statement + "\n}\n}\n";
}

}  // namespace krttest
