/*
 * Reads a menu layout from a line-based text form. ReadMenuLayoutSource loads the file and passes
 * it to ParseMenuLayoutSource, which feeds Parser one line at a time; Parser picks a handler by
 * the first word and appends straight to the caller's layout. Order matters: key lines go to the
 * latest anim, a drive to the latest effect and a step to the latest drive. The first bad line
 * ends the parse, leaving the layout with what was read up to there.
 */
#include "tools/kit/MenuLayoutSource.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/os.h"
#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The whole text has to be used up, so "12px" and an empty text fail. out is written even then.
bool Number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == 0;
}

// Comma-separated numbers, exactly count of them.
bool Numbers(const std::string& text, size_t count, std::vector<double>& out) {
    out.clear();
    size_t at = 0;
    // The <= lets an empty last part be seen: "1," reads 1, then fails on the empty text after the
    // comma instead of passing as one number.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        double v = 0;
        if (!Number(text.substr(at, comma - at), v)) return false;
        out.push_back(v);
        at = comma + 1;
    }
    return out.size() == count;
}

// Keeps a reference to the layout and a pointer to the error text, so both have to outlive it. A
// null error pointer just drops the messages.
class Parser {
public:
    Parser(MenuLayout& out, std::string* error) : out_(out), error_(error) {}

    bool Line(size_t lineNo, const std::string& line) {
        lineNo_ = lineNo;
        const std::vector<std::string> w = Words(line);
        // Words yields no empty word, so w[0][0] exists once w is known not to be empty.
        if (w.empty() || w[0][0] == '#') return true;
        const std::string& op = w[0];
        if (op == "picture") return Picture(line, w);
        if (op == "item") return Item(w);
        if (op == "compose") return Compose(w);
        if (op == "anim") {
            out_.anims.emplace_back();
            return true;
        }
        if (op == "position" || op == "scale" || op == "rotation" || op == "spare" || op == "color") return Key(w);
        if (op == "effect") {
            out_.effects.emplace_back();
            return true;
        }
        if (op == "drive") return Drive(w);
        if (op == "step") return Step(w);
        return Fail("unknown statement \"" + op + "\"");
    }

private:
    // Returns false so that a handler can report and leave in one statement.
    bool Fail(const std::string& why) {
        if (error_) *error_ = "line " + std::to_string(lineNo_) + ": " + why;
        return false;
    }
    bool Args(const std::vector<std::string>& w, size_t count, std::vector<double>& v) {
        v.clear();
        // Extra words are allowed here; Item relies on that for the key=value options after its
        // two numbers.
        if (w.size() < count + 1) return Fail(w[0] + " needs " + std::to_string(count) + " numbers");
        for (size_t i = 1; i <= count; ++i) {
            double d = 0;
            if (!Number(w[i], d)) return Fail("\"" + w[i] + "\" is not a number");
            v.push_back(d);
        }
        return true;
    }
    bool Picture(const std::string& line, const std::vector<std::string>& w) {
        std::vector<double> v;
        // Args gets just the first three words because the colour is hexadecimal and is parsed on
        // its own. The usage text replaces whatever message Args had set.
        if (w.size() < 4 || !Args({w[0], w[1], w[2]}, 2, v)) return Fail("picture <w> <h> <ARGB hex> [caption]");
        // Checked before the conversion to unsigned and the allocation, which a negative or huge
        // size would upset.
        if (v[0] < 1 || v[1] < 1 || v[0] > 4096 || v[1] > 4096) return Fail("picture size out of 1..4096");
        const uint32_t color = static_cast<uint32_t>(std::strtoul(w[3].c_str(), nullptr, 16));
        kit::Picture p(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), color);
        // The caption is the rest of the line after the colour.
        const size_t at = line.find(w[3]) + w[3].size();
        const size_t start = line.find_first_not_of(' ', at);
        if (start != std::string::npos) {
            // The caption's size is a third of the picture's height but at least 10: height 72
            // gives 24, height 24 gives 10.
            const TypeFace face(FontStyle::Bold, std::max(10, static_cast<int>(v[1]) / 3));
            p.DrawTextCentered(face, line.substr(start), static_cast<int>(v[0]) / 2, static_cast<int>(v[1]) / 2,
                               0xFFFFFFFFu);
        }
        out_.pictures.push_back(p.ToDds());
        return true;
    }
    bool Item(const std::vector<std::string>& w) {
        std::vector<double> v;
        if (!Args(w, 2, v)) return false;
        MenuSpriteItem item = DefaultMenuItem();
        item.x = static_cast<float>(v[0]);
        item.y = static_cast<float>(v[1]);
        for (size_t i = 3; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            if (eq == std::string::npos) return Fail("expected key=value, got \"" + w[i] + "\"");
            const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            std::vector<double> n;
            auto one = [&](double& d) { return Numbers(value, 1, n) ? (d = n[0], true) : false; };
            double d = 0;
            bool ok = true;
            // Keys with several numbers are tried first, and each condition also parses. A failed
            // parse makes its condition false, so the key falls through to the repeated name test,
            // which stops it from being read as a single number: "scale=2" ends there with ok
            // false and is reported as a bad value. Every other key has its one number parsed
            // before its name is looked up, so an unknown key with a malformed number is also
            // reported as a bad value.
            if (key == "scale" && (ok = Numbers(value, 2, n))) item.scaleX = float(n[0]), item.scaleY = float(n[1]);
            else if (key == "offset" && (ok = Numbers(value, 2, n))) item.offsetX = float(n[0]), item.offsetY = float(n[1]);
            else if (key == "src" && (ok = Numbers(value, 4, n)))
                item.srcX = uint32_t(n[0]), item.srcY = uint32_t(n[1]), item.srcWidth = uint32_t(n[2]),
                item.srcHeight = uint32_t(n[3]);
            else if (key == "scale" || key == "offset" || key == "src") ok = false;
            else if (!(ok = one(d))) {}
            else if (key == "picture") item.picture = int32_t(d);
            else if (key == "type") item.type = uint32_t(d);
            else if (key == "visible") item.visible = uint32_t(d);
            else if (key == "blend") item.blend = uint32_t(d);
            else if (key == "alpha") item.alpha = float(d);
            else if (key == "z") item.z = float(d);
            else if (key == "rotation") item.rotation = float(d);
            else if (key == "parent") item.parent = int32_t(d);
            else if (key == "priority") item.priority = int32_t(d);
            else if (key == "label") item.label[0] = float(d);
            else return Fail("unknown item key \"" + key + "\"");
            if (!ok) return Fail("bad value of \"" + key + "\"");
        }
        out_.items.push_back(item);
        return true;
    }
    bool Compose(const std::vector<std::string>& w) {
        std::vector<double> v;
        if (!Args(w, 5, v)) return false;
        out_.compose.push_back({uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]), uint32_t(v[4])});
        return true;
    }
    bool Key(const std::vector<std::string>& w) {
        // back() on an empty vector is undefined, so a key line needs an anim before it.
        if (out_.anims.empty()) return Fail(w[0] + " before any anim");
        MenuLayoutAnim& a = out_.anims.back();
        std::vector<double> v;
        if (w[0] == "position") {
            if (!Args(w, 5, v)) return false;
            a.position.push_back({uint32_t(v[0]), float(v[1]), float(v[2]), float(v[3]), uint32_t(v[4])});
        } else if (w[0] == "color") {
            if (!Args(w, 6, v)) return false;
            a.color.push_back({uint32_t(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), uint32_t(v[5])});
        } else {
            if (!Args(w, 4, v)) return false;
            // The last case is "spare", as Line lets no other word get this far.
            const int track = w[0] == "scale" ? 0 : w[0] == "rotation" ? 1 : 2;
            a.pairs[track].push_back({uint32_t(v[0]), float(v[1]), float(v[2]), uint32_t(v[3])});
        }
        return true;
    }
    bool Drive(const std::vector<std::string>& w) {
        if (out_.effects.empty()) return Fail("drive before any effect");
        std::vector<double> v;
        if (!Args(w, 1, v)) return false;
        // The drive starts with no steps; the step lines after it fill the list.
        out_.effects.back().push_back({uint32_t(v[0]), {}});
        return true;
    }
    bool Step(const std::vector<std::string>& w) {
        // The order of the two tests matters: the second calls back(), which needs at least one
        // effect.
        if (out_.effects.empty() || out_.effects.back().empty()) return Fail("step before any drive");
        std::vector<double> v;
        if (!Args(w, 5, v)) return false;
        out_.effects.back().back().steps.push_back(
            {uint32_t(v[0]), int32_t(v[1]), uint32_t(v[2]), float(v[3]), uint32_t(v[4])});
        return true;
    }

    MenuLayout& out_;
    std::string* error_;
    size_t lineNo_ = 0;
};

}  // namespace

bool ParseMenuLayoutSource(std::string_view source, MenuLayout& out, std::string* error) {
    // Clears old content, since the parser itself just appends.
    out = MenuLayout{};
    Parser parser(out, error);
    size_t at = 0, lineNo = 0;
    // The <= also handles a last line without a line feed. A source that ends in one gives an
    // extra empty line, which Line accepts.
    while (at <= source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string_view::npos) end = source.size();
        std::string line(source.substr(at, end - at));
        // A caption takes the rest of its line, so a carriage return left here would become part
        // of it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parser.Line(++lineNo, line)) return false;
        at = end + 1;
    }
    return true;
}

bool ReadMenuLayoutSource(const std::string& path, MenuLayout& out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    const bool ok = ParseMenuLayoutSource(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                          out, error);
    // Each parse failure has already set a "line N: " message, so the path goes in front of it,
    // giving "path: line N: reason".
    if (!ok && error) *error = path + ": " + *error;
    return ok;
}

}  // namespace kit
