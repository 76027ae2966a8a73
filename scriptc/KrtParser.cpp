/*
 * Turns script text into a binary object image. NextToken feeds scanner tokens to the parser,
 * which builds one instruction at a time in inst_ and collects them in work_. Closing a block
 * moves work_ into the init list or one list of section_, and EndAction moves section_ into
 * sections_. Expression values carry both a number and a 32-bit flag reading, and the field being
 * filled decides which one counts. BuildObject lays everything out, so SortSections has to run
 * before it.
 */
#include "scriptc/KrtParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "krt_grammar.hpp"
#include "scriptc/KrtPipeline.h"

namespace krt {

// ---------------------------------------------------------------------------
// Instruction building
// ---------------------------------------------------------------------------

void KRTParser::BeginInstruction(uint32_t opcode) {
    // inst_ is one scratch record reused for each instruction. Unless size returns to zero here,
    // AddParam would append behind the previous instruction's parameters.
    inst_.opcode = opcode;
    inst_.size = 0;
    std::memset(inst_.param, 0, sizeof inst_.param);
    inst_.total = 0;
}

void KRTParser::AddParam(const void* bytes, uint32_t n) {
    // A parameter that does not fit is reported and left out whole; inst_ stays as it was.
    if (inst_.size + n > kro::kMaxParamBytes) {
        rep_.ReportCompileMessage("Instwork over flow [ %u ]\n", inst_.size + n);
        return;
    }
    std::memcpy(inst_.param + inst_.size, bytes, n);
    inst_.size += n;
}

void KRTParser::CommitInstruction() {
    // total has to equal the bytes WriteList emits for this instruction, because ListSize sums it
    // and BuildObject derives file offsets from that sum.
    inst_.total = inst_.size + kro::kInstHeader;
    work_.push_back(inst_);
}

void KRTParser::AppendTerminate() {
    BeginInstruction(kro::OpTerminate);
    CommitInstruction();
}

void KRTParser::FinishList(InstList& target) {
    AppendTerminate();
    target = std::move(work_);
    // A moved-from vector has no guaranteed content, so it is cleared before the next block
    // collects into it.
    work_.clear();
}

void KRTParser::ClearSection() { section_ = ActionSection{}; }

// The sum is unpadded; callers round it up with AlignUp themselves.
uint32_t KRTParser::ListSize(const InstList& list) {
    uint32_t n = 0;
    for (const InstParam& i : list) n += i.total;
    return n;
}

kro::ActionKey KRTParser::MakeActionKey(std::string_view quoted) {
    // Drops the first and last character, the quotes: "walk" with quotes is 6 characters and gives
    // the 4 of the name. Text shorter than 2 characters is used as it is.
    std::string_view inner = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : quoted;
    // A long name draws only a warning, and the key is still built from it.
    if (inner.size() > 8) {
        rep_.ReportCompileMessage("!!warning actionID length over. len [ %zu ][ %.*s ]\n", inner.size(),
                     int(quoted.size()), quoted.data());
    }
    return kro::ActionKey(inner);
}

// ---------------------------------------------------------------------------
// Block reductions
// ---------------------------------------------------------------------------

void KRTParser::EndInitialize() {
    AppendTerminate();
    // The size must be taken before the move on the next line, which empties the list it is summed
    // from.
    initSize_ = kro::AlignUp(ListSize(work_));
    init_ = std::move(work_);
    hasInit_ = true;
    ClearWork();
}

void KRTParser::BeginAction(const Value& name) { section_.key = MakeActionKey(TokenText(name.tok)); }

// 0 selects the in list, 1 the out list and any other value the loop list. The finished list
// replaces what the slot held.
void KRTParser::EndBlock(int which) {
    InstList& target = which == 0 ? section_.in : which == 1 ? section_.out : section_.loop;
    FinishList(target);
}

void KRTParser::EndAction() {
    ClearWork();
    for (InstList* l : {&section_.in, &section_.out, &section_.loop}) {
        // A block closed by EndBlock holds at least its terminator, so an empty list means the
        // block was not given. BuildObject writes an offset for all three lists, so each needs a
        // terminator to point at.
        if (l->empty()) {
            AppendTerminate();
            *l = std::move(work_);
            work_.clear();
        }
    }
    section_.size = kro::AlignUp(kro::AlignUp(ListSize(section_.in)) + kro::AlignUp(ListSize(section_.out)) +
                                 kro::AlignUp(ListSize(section_.loop)));
    sections_.push_back(std::move(section_));
    // Gives the next action a fresh key and empty lists; EndAction relies on emptiness to spot
    // absent blocks.
    ClearSection();
}

void KRTParser::SortSections() {
    // Once, after the parse; stable, so of two actions with one name the
    // first in the text is the one a lookup finds.
    std::stable_sort(sections_.begin(), sections_.end(),
                     [](const ActionSection& a, const ActionSection& b) { return a.key < b.key; });
    // Equal keys are neighbours after the sort. Looking two back limits the warning to one per
    // run: for A A A it fires at index 1 and stays silent at index 2.
    for (size_t i = 1; i < sections_.size(); ++i) {
        if (sections_[i].key == sections_[i - 1].key &&
            (i < 2 || sections_[i - 2].key != sections_[i].key)) {
            std::string_view t = sections_[i].key.Text();
            rep_.ReportCompileMessage("!!warning actionID duplicated [ \"%.*s\" ] the first one is used\n", int(t.size()),
                         t.data());
        }
    }
}

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------

namespace {

Value Leafless(const Value& tokv) {
    Value v = tokv;
    v.hasFlagError = false;
    v.errMsg = nullptr;
    return v;
}

// Integer conversion: truncate toward zero, keep the low 32 bits. Values
// with no integer reading (NaN, infinities, beyond 64 bits) fail.
bool TruncateToU32(double d, uint32_t& out) {
    // The bounds are 2^63 and -2^63; the lower one fits int64_t, the upper does not. The test must
    // precede the cast, which is undefined for values out of range.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
    int64_t i = static_cast<int64_t>(d);
    // For example, -1.9 becomes -1 and then 0xFFFFFFFF, while 4294967297 becomes 1.
    out = static_cast<uint32_t>(static_cast<uint64_t>(i));
    return true;
}

// The flag reading of a subexpression; a plain number converts as an
// integer field does.
bool FlagOf(const Value& v, uint32_t& out, TokRef& errAt, const char*& msg) {
    // Errors are tested first because Binary marks a failed flag expression as flagTyped too; the
    // next test would otherwise accept its flag value.
    if (v.hasFlagError) {
        errAt = v.err;
        msg = v.errMsg;
        return false;
    }
    if (v.flagTyped) {
        out = v.flag;
        return true;
    }
    if (v.hasFlagOp) {  // a flag operator under a unary minus
        errAt = v.flagOp;
        msg = "parse error";
        return false;
    }
    if (!TruncateToU32(v.num, out)) {
        errAt = v.tok;
        msg = "number out of range";
        return false;
    }
    return true;
}

}  // namespace

// Computes both readings side by side. Errors in the flag reading are only recorded, since the
// value may end up in a field that reads the number: 0x7 / 2 is 3.5 as a number and 3 as a flag.
Value KRTParser::Binary(char op, const Value& l, const Value& opTok, const Value& r) {
    Value v = Leafless(opTok);
    v.tok = opTok.tok;
    v.keyword = -1;
    v.hasFlagOp = l.hasFlagOp || op == '|' || op == '&' || r.hasFlagOp;
    // Keeps the leftmost flag operator in the text, so a later error points at the first one.
    v.flagOp = l.hasFlagOp ? l.flagOp : (op == '|' || op == '&') ? opTok.tok : r.flagOp;
    switch (op) {
    case '+': v.num = l.num + r.num; break;
    case '-': v.num = l.num - r.num; break;
    case '*': v.num = l.num * r.num; break;
    case '/': v.num = l.num / r.num; break;
    // The flag operators have no numeric result. ToInteger refuses such a value through hasFlagOp
    // before it reads num.
    default: v.num = 0.0; break;
    }
    v.flagTyped = l.flagTyped || r.flagTyped || op == '|' || op == '&';
    v.flag = 0;
    // A purely numeric expression is converted once, as a whole, so 1.5 + 1.5 gives flag 3. With a
    // flag operand each side is truncated first: 0x1 + 1.5 gives 2.
    if (!v.flagTyped) return v;

    uint32_t a = 0, b = 0;
    TokRef at{};
    const char* msg = nullptr;
    if (!FlagOf(l, a, at, msg) || !FlagOf(r, b, at, msg)) {
        v.hasFlagError = true;
        v.err = at;
        v.errMsg = msg;
        return v;
    }
    switch (op) {
    case '|': v.flag = a | b; break;
    case '&': v.flag = a & b; break;
    case '+': v.flag = a + b; break;
    // Unsigned arithmetic wraps modulo 2^32, so 0x1 - 2 gives 0xFFFFFFFF.
    case '-': v.flag = a - b; break;
    case '*': v.flag = a * b; break;  // signed product, low 32 bits: the same bits
    case '/':
        if (b == 0) {
            v.hasFlagError = true;
            v.err = opTok.tok;
            v.errMsg = "division by zero";
        } else {
            v.flag = a / b;
        }
        break;
    default: break;
    }
    return v;
}

Value KRTParser::Negate(const Value& opTok, const Value& e) {
    // Unary minus exists for numbers only, so its operand is read as one.
    Value v = e;
    v.tok = opTok.tok;
    v.num = -e.num;
    // The flag reading is dropped with its errors and later rebuilt from num: a num of 16 negated
    // reads as flag 0xFFFFFFF0. hasFlagOp survives from the operand, which is how FlagOf and
    // ToInteger still reject -(1|2).
    v.flagTyped = false;
    v.hasFlagError = false;
    v.errMsg = nullptr;
    return v;
}

Value KRTParser::Invert(const Value& opTok, const Value& hex) {
    Value v = Leafless(hex);
    v.tok = opTok.tok;
    v.flag = ~hex.flag;
    v.flagTyped = true;
    // num still holds the value before inversion, so the result must count as a flag operation to
    // keep ToInteger from using it. For 0x0F the flag is 0xFFFFFFF0.
    v.hasFlagOp = true;
    v.flagOp = opTok.tok;
    return v;
}

bool KRTParser::ToInteger(const Value& v, uint32_t& out) {
    if (v.hasFlagOp) {
        ReportErrorAt("parse error", v.flagOp);
        return false;
    }
    if (!TruncateToU32(v.num, out)) {
        ReportErrorAt("number out of range", v.tok);
        return false;
    }
    return true;
}

bool KRTParser::ToFlag(const Value& v, uint32_t& out) {
    TokRef at{};
    const char* msg = nullptr;
    if (!FlagOf(v, out, at, msg)) {
        ReportErrorAt(msg, at);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Instructions
// ---------------------------------------------------------------------------

bool KRTParser::EmitInstruction(int keyword, const Value* args, int count) {
    // The keyword table drives the encoding: args gives the accepted argument kinds, fields the
    // output layout. keyword must be a real index; values without a keyword carry -1.
    const kro::KeywordSpec& spec = kro::kKeywords[keyword];
    if (count != spec.argCount) {
        ReportError("parse error");
        return false;
    }
    // Number arguments may not hold flag operators, whatever field they feed.
    for (int a = 0; a < count; ++a) {
        // F32 and Bool fields read num directly, so without this test 1|2 would be written as 0.
        if (spec.args[a] == kro::Arg::Num && args[a].hasFlagOp) {
            ReportErrorAt("parse error", args[a].flagOp);
            return false;
        }
    }

    // A failed conversion below returns with inst_ half filled. It is never committed, and the
    // next BeginInstruction resets it.
    BeginInstruction(spec.opcode);
    for (size_t f = 0; f < spec.fieldCount; ++f) {
        const kro::FieldSpec& fs = spec.fields[f];
        // The zeros are what a Reserved field writes.
        uint8_t bytes[8] = {};
        // arg counts from 1, and 0 means no argument. Only integer and Reserved fields accept
        // that; the other types dereference v, so their table entries must name an argument.
        const Value* v = fs.arg ? &args[fs.arg - 1] : nullptr;
        switch (fs.type) {
        case kro::Field::I32:
        case kro::Field::U32: {
            uint32_t u = 0;
            if (v && !ToInteger(*v, u)) return false;
            kro::WriteU32(bytes, u);
            break;
        }
        case kro::Field::F32:
            kro::WriteF32(bytes, kro::ToF32(v->num));
            break;
        case kro::Field::Flags: {
            uint32_t u = 0;
            if (!ToFlag(*v, u)) return false;
            kro::WriteU32(bytes, u);
            break;
        }
        case kro::Field::Key: {
            kro::ActionKey k = MakeActionKey(TokenText(v->tok));
            std::memcpy(bytes, k.name, 8);
            break;
        }
        case kro::Field::Bool:
            // Nothing is truncated first, so 0.4 counts as true.
            kro::WriteU32(bytes, v->num != 0.0 ? 1u : 0u);
            break;
        case kro::Field::Reserved:
            break;
        case kro::Field::ColorByte: {
            uint32_t u = 0;
            if (!ToFlag(*v, u)) return false;
            // Picks one byte of the colour and stores it as a float from 0 to 255, unscaled. With
            // 0x80FF4020 and shift 16 the result is 255.0.
            kro::WriteF32(bytes, static_cast<float>((u >> fs.shift) & 0xFFu));
            break;
        }
        }
        AddParam(bytes, kro::FieldBytes(fs.type));
    }
    CommitInstruction();
    return true;
}

// ---------------------------------------------------------------------------
// Object image
// ---------------------------------------------------------------------------

uint32_t KRTParser::WriteList(std::vector<uint8_t>& out, const InstList& list) {
    const size_t start = out.size();
    for (const InstParam& i : list) {
        size_t at = out.size();
        // An entry is the opcode at 0, the parameter size without header at 4, and the parameters
        // from 8.
        out.resize(at + kro::kInstHeader + i.size);
        kro::WriteU32(&out[at], i.opcode);
        kro::WriteU32(&out[at + 4], i.size);
        // Without parameters, at + 8 can lie one past the end of out and must not be indexed.
        if (i.size) std::memcpy(&out[at + 8], i.param, i.size);
    }
    return uint32_t(out.size() - start);
}

namespace {

// Rounds the whole buffer, not a single list, so the padding matches BuildObject's per-list sums
// only if each list starts aligned.
void PadTo16(std::vector<uint8_t>& out) { out.resize(kro::AlignUp(uint32_t(out.size())), 0); }

}  // namespace

std::vector<uint8_t> KRTParser::BuildObject() const {
    // Stands in for an absent initialize block, so the image still has a terminated init list.
    InstList lone(1);
    lone[0].opcode = kro::OpTerminate;
    lone[0].total = kro::kInstHeader;
    const InstList& init = hasInit_ ? init_ : lone;
    const uint32_t initSize = hasInit_ ? initSize_ : kro::AlignUp(ListSize(lone));
    const uint32_t count = uint32_t(sections_.size());
    const uint32_t tableOffset = kro::kInitOffset + initSize;

    std::vector<uint8_t> out(kro::kHeaderSize, 0);
    kro::KROHeader header{{kro::kMagic[0], kro::kMagic[1], kro::kMagic[2], kro::kMagic[3]},
                          kro::kVersion, tableOffset, count};
    kro::WriteHeader(out.data(), header);

    WriteList(out, init);
    PadTo16(out);

    // Offsets are assigned before the lists are written, so the last loop must keep the same order
    // and padding. With rounding to 16, lists of 8, 24 and 8 bytes starting at 64 get offsets 64,
    // 80 and 112.
    uint32_t next = kro::AlignUp(tableOffset + kro::kSectionSize * count);
    for (const ActionSection& s : sections_) {
        kro::KROSectionRecord rec{s.key, 0, 0, 0};
        rec.in = next;
        next += kro::AlignUp(ListSize(s.in));
        rec.out = next;
        next += kro::AlignUp(ListSize(s.out));
        rec.loop = next;
        next += kro::AlignUp(ListSize(s.loop));
        size_t at = out.size();
        out.resize(at + kro::kSectionSize, 0);
        kro::WriteSection(&out[at], rec);
    }
    PadTo16(out);
    for (const ActionSection& s : sections_) {
        for (const InstList* l : {&s.in, &s.out, &s.loop}) {
            WriteList(out, *l);
            PadTo16(out);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// KRConverter
// ---------------------------------------------------------------------------

namespace {

int SignatureToken(const kro::KeywordSpec& k) {
    // Spells the argument kinds as a string and looks up its grammar token: two numbers and a flag
    // give NNF and SIG_NNF. A keyword with a new argument pattern needs a row below.
    char sig[kro::kMaxArgs + 1] = {};
    for (size_t i = 0; i < k.argCount; ++i)
        sig[i] = k.args[i] == kro::Arg::Num ? 'N' : k.args[i] == kro::Arg::Flag ? 'F' : 'Q';
    static const struct {
        const char* sig;
        int token;
    } table[] = {
        {"", SIG_0}, {"N", SIG_N}, {"NN", SIG_NN}, {"NNN", SIG_N3}, {"NNNN", SIG_N4},
        {"NNNNN", SIG_N5}, {"NNNNNN", SIG_N6}, {"NNNNNNN", SIG_N7}, {"NNNNNNNNNNNNN", SIG_N13},
        {"NNF", SIG_NNF}, {"NNNF", SIG_NNNF}, {"NNNNF", SIG_N4F}, {"NNNNNNF", SIG_N6F},
        {"NFF", SIG_NFF}, {"NF", SIG_NF}, {"FN", SIG_FN}, {"FNNNN", SIG_FN4}, {"QN", SIG_QN},
        {"QNN", SIG_QNN}, {"NNNNQQQ", SIG_N4QQQ}, {"NNNNNNNQ", SIG_N7Q},
    };
    for (const auto& e : table)
        if (std::strcmp(e.sig, sig) == 0) return e.token;
    return KRT_WORD;  // unreachable with the shipped table
}

std::string Printable(std::string_view s) {
    std::string out;
    // unsigned char keeps bytes above 0x7F from turning negative; a newline prints as \x0A.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) out += char(c);
        else out += Format("\\x%02X", c);
    }
    return out;
}

}  // namespace

int KRConverter::NextToken(Value* out) {
    Token t = scanner_.Next();
    // Remembered so that ReportError can name the last token read.
    current_ = t.ref;
    Value v{};
    v.keyword = -1;
    v.tok = t.ref;
    switch (t.kind) {
    case Tok::End: *out = v; return KRTEOF;
    case Tok::LineEnd: *out = v; return KRT_EOL;
    case Tok::Initialize: *out = v; return KRT_INITIALIZE;
    case Tok::Action: *out = v; return KRT_ACTION;
    case Tok::In: *out = v; return KRT_IN;
    case Tok::Out: *out = v; return KRT_OUT;
    case Tok::Loop: *out = v; return KRT_LOOP;
    case Tok::Keyword:
        // The returned token tells only the argument pattern, which keywords can share; this index
        // tells them apart.
        v.keyword = t.keyword;
        *out = v;
        return SignatureToken(kro::kKeywords[t.keyword]);
    case Tok::Punct: *out = v; return static_cast<unsigned char>(t.punct);
    case Tok::OrOr: *out = v; return KRT_OROR;
    case Tok::AndAnd: *out = v; return KRT_ANDAND;
    case Tok::Caret: *out = v; return KRT_CARET;
    case Tok::Word: *out = v; return KRT_WORD;
    case Tok::QName: *out = v; return KRT_QNAME;
    case Tok::Number:
        v.num = t.num;
        *out = v;
        return KRT_NUMBER;
    case Tok::Hex:
        v.num = t.num;
        v.flag = t.bits;
        // Makes arithmetic on a hex literal produce a flag reading too, unlike a plain number.
        v.flagTyped = true;
        *out = v;
        return KRT_HEX;
    case Tok::Illegal:
        rep_.ReportCompileMessage("illegal character in %d [ %s ]\n", t.ref.line,
                     Printable(scanner_.Text(t.ref)).c_str());
        *out = v;
        return KRTerror;  // ends the parse without a second report
    case Tok::BadNumber:
        ReportErrorAt(t.message, t.ref);
        *out = v;
        return KRTerror;
    }
    *out = v;
    return KRTerror;
}

void KRConverter::ReportError(const char* message) { ReportErrorAt(message, current_); }

void KRConverter::ReportErrorAt(const char* message, const TokRef& at) {
    rep_.ReportCompileMessage("%s in [ %d ] unknown code [ %s ]\n", message, at.line,
                 Printable(scanner_.Text(at)).c_str());
}

int KRTParser::WriteObject(const std::string& path) const {
    // Starts false, so a failure that leaves it unset is reported as an open error.
    bool opened = false;
    if (WriteReplace(path, BuildObject(), opened)) return 0;
    rep_.ReportCompileMessage(opened ? "File write error\n" : "File open error\n");
    return -1;
}

bool CompileText(std::string_view text, std::vector<uint8_t>& object, Reporter& rep) {
    KRConverter cv(text, rep);
    // On failure object is left untouched.
    if (!cv.Parse()) return false;
    object = cv.BuildObject();
    return true;
}

}  // namespace krt
