// mcpp runs as a child process: the library never shares its process state
// with the preprocessor, and a crash of mcpp is a failed preprocessing.
#include <filesystem>

#include "platform/Process.h"
#include "scriptc/KrtPipeline.h"

namespace krt {

namespace {

// Sources are Shift-JIS; mcpp takes its multi-byte encoding from the locale
// name, and without this a trail byte 0x5C at the end of a comment splices
// the next line into it. Set in the child only.
plat::ProcessOptions ChildOptions(const std::string& source) {
    plat::ProcessOptions o;
    o.environment = {{"LC_ALL", "ja_JP.SJIS"}, {"LANG", "ja_JP.SJIS"}};
    o.workingDirectory = std::filesystem::path(source).parent_path().string();
    return o;
}

void ReportLines(const std::string& text, Reporter& rep) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        rep.PreprocessText(text.substr(start, next - start) + (end == std::string::npos ? "\n" : ""));
        start = next;
    }
}

}  // namespace

int RunPreprocessor(const std::vector<std::string>& args, const std::string& folder, Reporter& rep) {
    // "dummy" stands where the program name goes; mcpp does not read it.
    std::vector<std::string> argv = {"dummy"};
    argv.insert(argv.end(), args.begin(), args.end());
    plat::ProcessResult r = plat::RunProcess("mcpp", argv, ChildOptions(folder));
    ReportLines(r.out, rep);
    ReportLines(r.err, rep);
    int status;
    if (!r.started) {
        rep.ReportCompileMessage("preprocessor not started: %s\n", r.error.c_str());
        status = 127;
    } else if (r.signal != 0) {
        rep.ReportCompileMessage("preprocessor ended by signal %d\n", r.signal);
        status = 128 + r.signal;
    } else {
        status = r.exitStatus;
    }
    if (status != 0) rep.ReportCompileMessage("pre process result : [ %d ]\n", status);
    return status;
}

int Preprocess(const std::string& source, const std::string& output, Reporter& rep) {
    return RunPreprocessor({"-+", "-P", source, output}, source, rep);
}

bool ListIncludes(const std::string& source, std::vector<std::string>& files) {
    files.clear();
    const std::vector<std::string> argv = {"mcpp", "-M", "-+", source};
    plat::ProcessResult r = plat::RunProcess("mcpp", argv, ChildOptions(source));
    if (!r.started || r.signal != 0 || r.exitStatus != 0) return false;

    // "target: file file \<newline> file ..." with "\ " for blanks in names.
    std::vector<std::string> words;
    std::string word;
    const std::string& t = r.out;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\\' && i + 1 < t.size() && (t[i + 1] == '\n' || t[i + 1] == ' ')) {
            if (t[i + 1] == ' ') word += ' ';
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) words.push_back(word), word.clear();
            continue;
        }
        word += c;
    }
    if (!word.empty()) words.push_back(word);
    if (words.empty() || words[0].empty() || words[0].back() != ':') return false;

    const std::filesystem::path folder = std::filesystem::path(source).parent_path();
    for (size_t i = 1; i < words.size(); ++i) {
        std::filesystem::path p(words[i]);
        if (p.is_relative()) p = folder / p;
        if (p.lexically_normal() == std::filesystem::path(source).lexically_normal()) continue;
        files.push_back(p.string());
    }
    return true;
}

}  // namespace krt
