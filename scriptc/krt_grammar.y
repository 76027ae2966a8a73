/* Grammar of the action-script language. One token per argument signature
   carries the keyword; number and flag arguments share one expression
   nonterminal and are typed when the instruction is reduced. */
%code top {
#include <cstring>
namespace krt { const char* ParserMessage(const char* bisonText); }
#define YY_(Msgid) krt::ParserMessage(Msgid)
}

%code requires {
#include "scriptc/KrtParser.h"
}

%code {
static int krtlex(KRTSTYPE* lval, krt::KRTParser* cv) { return cv->NextToken(lval); }
static void krterror(krt::KRTParser* cv, const char* msg) { cv->ReportError(msg); }
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%define api.pure full
%define api.prefix {krt}
%define api.value.type {krt::Value}
%parse-param {krt::KRTParser* cv}
%lex-param {krt::KRTParser* cv}

%token KRT_INITIALIZE KRT_ACTION KRT_IN KRT_OUT KRT_LOOP KRT_EOL
%token KRT_QNAME KRT_NUMBER KRT_HEX KRT_WORD KRT_OROR KRT_ANDAND KRT_CARET
%token SIG_0 SIG_N SIG_NN SIG_N3 SIG_N4 SIG_N5 SIG_N6 SIG_N7 SIG_N13
%token SIG_NNF SIG_NNNF SIG_N4F SIG_N6F SIG_NFF SIG_NF SIG_FN SIG_FN4
%token SIG_QN SIG_QNN SIG_N4QQQ SIG_N7Q

%left '&'
%left '|'
%left '+' '-'
%precedence NEG
%left '*' '/'

%%

script
    : %empty
    | script top_item
    ;

top_item
    : KRT_EOL
    | KRT_INITIALIZE '{' stmt_list '}'           { cv->EndInitialize(); }
    | KRT_ACTION KRT_QNAME { cv->BeginAction($2); } '{' action_body '}' { cv->EndAction(); }
    ;

action_body
    : %empty
    | action_body action_item
    ;

action_item
    : KRT_EOL
    | ';'
    | KRT_IN '{' stmt_list '}'                   { cv->EndBlock(0); }
    | KRT_OUT '{' stmt_list '}'                  { cv->EndBlock(1); }
    | KRT_LOOP '{' stmt_list '}'                 { cv->EndBlock(2); }
    ;

stmt_list
    : %empty
    | stmt_list stmt
    ;

stmt
    : KRT_EOL
    | '{' stmt_list '}'
    | ';'
    | instruction
    ;

instruction
    : SIG_0 '(' ')' ';'
        { if (!cv->EmitInstruction($1.keyword, nullptr, 0)) YYABORT; }
    | SIG_N '(' expr ')' ';'
        { krt::Value a[] = {$3}; if (!cv->EmitInstruction($1.keyword, a, 1)) YYABORT; }
    | SIG_NN '(' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5}; if (!cv->EmitInstruction($1.keyword, a, 2)) YYABORT; }
    | SIG_N3 '(' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7}; if (!cv->EmitInstruction($1.keyword, a, 3)) YYABORT; }
    | SIG_N4 '(' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9}; if (!cv->EmitInstruction($1.keyword, a, 4)) YYABORT; }
    | SIG_N5 '(' expr ',' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11}; if (!cv->EmitInstruction($1.keyword, a, 5)) YYABORT; }
    | SIG_N6 '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11, $13}; if (!cv->EmitInstruction($1.keyword, a, 6)) YYABORT; }
    | SIG_N7 '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11, $13, $15}; if (!cv->EmitInstruction($1.keyword, a, 7)) YYABORT; }
    | SIG_N13 '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11, $13, $15, $17, $19, $21, $23, $25, $27}; if (!cv->EmitInstruction($1.keyword, a, 13)) YYABORT; }
    | SIG_NNF '(' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7}; if (!cv->EmitInstruction($1.keyword, a, 3)) YYABORT; }
    | SIG_NNNF '(' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9}; if (!cv->EmitInstruction($1.keyword, a, 4)) YYABORT; }
    | SIG_N4F '(' expr ',' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11}; if (!cv->EmitInstruction($1.keyword, a, 5)) YYABORT; }
    | SIG_N6F '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11, $13, $15}; if (!cv->EmitInstruction($1.keyword, a, 7)) YYABORT; }
    | SIG_NFF '(' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7}; if (!cv->EmitInstruction($1.keyword, a, 3)) YYABORT; }
    | SIG_NF '(' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5}; if (!cv->EmitInstruction($1.keyword, a, 2)) YYABORT; }
    | SIG_FN '(' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5}; if (!cv->EmitInstruction($1.keyword, a, 2)) YYABORT; }
    | SIG_FN4 '(' expr ',' expr ',' expr ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11}; if (!cv->EmitInstruction($1.keyword, a, 5)) YYABORT; }
    | SIG_QN '(' KRT_QNAME ',' expr ')' ';'
        { krt::Value a[] = {$3, $5}; if (!cv->EmitInstruction($1.keyword, a, 2)) YYABORT; }
    | SIG_QNN '(' KRT_QNAME ',' expr ',' expr ')' ';'
        { krt::Value a[] = {$3, $5, $7}; if (!cv->EmitInstruction($1.keyword, a, 3)) YYABORT; }
    | SIG_N4QQQ '(' expr ',' expr ',' expr ',' expr ',' KRT_QNAME ',' KRT_QNAME ',' KRT_QNAME ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11, $13, $15}; if (!cv->EmitInstruction($1.keyword, a, 7)) YYABORT; }
    | SIG_N7Q '(' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' expr ',' KRT_QNAME ')' ';'
        { krt::Value a[] = {$3, $5, $7, $9, $11, $13, $15, $17}; if (!cv->EmitInstruction($1.keyword, a, 8)) YYABORT; }
    ;

expr
    : KRT_NUMBER                { $$ = $1; }
    | KRT_HEX                   { $$ = $1; }
    | '~' KRT_HEX               { $$ = cv->Invert($1, $2); }
    | '(' expr ')'              { $$ = $2; }
    | expr '&' expr             { $$ = cv->Binary('&', $1, $2, $3); }
    | expr '|' expr             { $$ = cv->Binary('|', $1, $2, $3); }
    | expr '+' expr             { $$ = cv->Binary('+', $1, $2, $3); }
    | expr '-' expr             { $$ = cv->Binary('-', $1, $2, $3); }
    | expr '*' expr             { $$ = cv->Binary('*', $1, $2, $3); }
    | expr '/' expr             { $$ = cv->Binary('/', $1, $2, $3); }
    | '-' expr %prec NEG        { $$ = cv->Negate($1, $2); }
    ;

%%

namespace krt {

const char* ParserMessage(const char* bisonText) {
    if (std::strcmp(bisonText, "memory exhausted") == 0) return "parser stack overflow";
    return "parse error";
}

bool KRTParser::Parse() {
    if (krtparse(this) != 0) return false;
    SortSections();
    return true;
}

}  // namespace krt
