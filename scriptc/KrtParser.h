// KRTParser: the compiler state of one compile and the code generation that
// the grammar's reductions drive; KRConverter feeds it tokens from the
// scanner and words its errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scriptc/KroFormat.h"
#include "scriptc/KrtReport.h"
#include "scriptc/KrtScanner.h"

namespace krt {

// Semantic value of every grammar symbol. Trivially copyable, so the parser
// stacks can grow by plain copies. An expression carries both readings: as
// a number (double) and as a flag word; which one counts is decided by the
// argument position it lands in.
struct Value {
    double num;
    uint32_t flag;       // valid when flagTyped
    int32_t keyword;     // instruction tokens: index into kro::kKeywords
    bool flagTyped;      // holds a hex literal, ~, | or & outside a unary minus
    bool hasFlagOp;      // holds | & or ~, which a number expression cannot
    bool hasFlagError;   // the flag reading failed (errMsg at err)
    TokRef tok;          // the token that stands for the expression
    TokRef flagOp;       // leftmost | & ~
    TokRef err;
    const char* errMsg;
};

// One instruction under construction or in a list.
struct tagINSTPARAM {
    uint32_t opcode = 0;
    uint32_t size = 0;  // parameter bytes used
    uint8_t param[kro::kMaxParamBytes] = {};
    uint32_t total = 0;  // bytes in the object: size + 8
};
using InstParam = tagINSTPARAM;
using InstList = std::vector<InstParam>;

// One action.
struct tagACTIONSECTION {
    kro::ActionKey key;
    InstList in, out, loop;
    uint32_t size = 0;  // the three lists, each rounded up to 16
};
using ActionSection = tagACTIONSECTION;

class KRTParser {
public:
    explicit KRTParser(Reporter& rep) : rep_(rep) {}
    virtual ~KRTParser() = default;
    KRTParser(const KRTParser&) = delete;
    KRTParser& operator=(const KRTParser&) = delete;

    // The whole parse with code generation; then the section table is put in
    // ActionKey order. False after any error (already reported).
    bool Parse();

    // The compiled image of a successful parse.
    std::vector<uint8_t> BuildObject() const;
    // Writes it through a temporary file renamed over path: 0, or -1 when
    // the object cannot be written (reported; no partial object is left).
    int WriteObject(const std::string& path) const;
    // Appends each instruction of a list as 8 + n bytes; the bytes added.
    static uint32_t WriteList(std::vector<uint8_t>& out, const InstList& list);

    const InstList& InitList() const { return init_; }
    const std::vector<ActionSection>& Sections() const { return sections_; }

    // Instruction building.
    void BeginInstruction(uint32_t opcode);
    void AddParam(const void* bytes, uint32_t n);
    void CommitInstruction();
    void AppendTerminate();
    void FinishList(InstList& target);
    void ClearWork() { work_.clear(); }
    void ClearSection();
    static uint32_t ListSize(const InstList& list);
    kro::ActionKey MakeActionKey(std::string_view quoted);

    // Reductions.
    void EndInitialize();
    void BeginAction(const Value& name);
    void EndBlock(int which);  // 0 in, 1 out, 2 loop
    void EndAction();
    bool EmitInstruction(int keyword, const Value* args, int count);
    Value Binary(char op, const Value& l, const Value& opTok, const Value& r);
    Value Negate(const Value& opTok, const Value& v);
    Value Invert(const Value& opTok, const Value& hex);

    // Scanner side, answered by KRConverter.
    virtual int NextToken(Value* out) = 0;
    virtual void ReportError(const char* message) = 0;  // at the current token
    virtual void ReportErrorAt(const char* message, const TokRef& at) = 0;
    virtual std::string_view TokenText(const TokRef& at) const = 0;

protected:
    Reporter& rep_;

private:
    bool ToInteger(const Value& v, uint32_t& out);
    bool ToFlag(const Value& v, uint32_t& out);
    void SortSections();

    InstList init_;
    uint32_t initSize_ = 0;
    bool hasInit_ = false;
    std::vector<ActionSection> sections_;
    ActionSection section_;
    InstList work_;
    InstParam inst_;
};

class KRConverter final : public KRTParser {
public:
    KRConverter(std::string_view text, Reporter& rep) : KRTParser(rep), text_(text), scanner_(text) {}

    int NextToken(Value* out) override;
    void ReportError(const char* message) override;
    void ReportErrorAt(const char* message, const TokRef& at) override;
    std::string_view TokenText(const TokRef& at) const override { return scanner_.Text(at); }

private:
    std::string_view text_;
    KRTScanner scanner_;
    TokRef current_{0, 0, 1};
};

// Scans, parses and generates code for preprocessed text. True and the
// image in object on success.
bool CompileText(std::string_view text, std::vector<uint8_t>& object, Reporter& rep);

}  // namespace krt
