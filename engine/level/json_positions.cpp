/*
 * Walks a JSON text once with a stack of open brackets, noting under each value's pointer the line
 * it starts on, along with repeated keys and numbers too large for a double. The scan is looser
 * than a parser and steps over what it cannot place. A caller scans first, parses the patched
 * text, then asks for lines and overflows by the pointers of the parsed document; graft carries
 * that knowledge from one scan into another when documents are merged.
 */
#include "engine/level/json_positions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

namespace warren {

// A key keeps to one segment whatever it holds: "a/b" under "/assets" gives "/assets/a~1b". Code
// that cuts a pointer at '/' relies on it.
std::string pointer_child(const std::string& pointer, std::string_view key) {
    std::string out = pointer;
    out.reserve(out.size() + key.size() + 1);
    out += '/';
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

std::string pointer_child(const std::string& pointer, size_t index) { return pointer + "/" + std::to_string(index); }

// Columns count bytes, so a character of several UTF-8 bytes moves the column by more than one. An
// offset past the end gives the position just after the last byte.
TextPosition position_of(std::string_view text, size_t offset) {
    TextPosition p;
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

namespace {

// One open bracket. An object fills key before its value comes, an array counts index, and pointer
// is the bracket's own place.
struct Frame {
    bool object = false;
    std::string pointer;
    std::string key;
    size_t index = 0;
    bool expect_key = false;
    bool deep = false;  // past JsonPositions::k_max_depth: nothing inside is recorded
    std::unordered_map<std::string, int> keys;  // key -> line, for duplicates
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_token_char(char c) { return !is_space(c) && c != ',' && c != ':' && c != ']' && c != '}' && c != '/' && c != '"'; }

}  // namespace

JsonPositions JsonPositions::scan(std::string_view text) {
    JsonPositions out;
    std::vector<size_t> newlines;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') newlines.push_back(i);
    auto line_at = [&](size_t offset) {
        return static_cast<int>(std::lower_bound(newlines.begin(), newlines.end(), offset) - newlines.begin()) + 1;
    };

    std::vector<Frame> stack;
    auto value_pointer = [&]() -> std::string {
        if (stack.empty()) return "";
        const Frame& f = stack.back();
        return f.object ? pointer_child(f.pointer, f.key) : pointer_child(f.pointer, f.index);
    };
    // The end of the string starting at text[i] == '"' (one past the closing quote).
    auto string_end = [&](size_t i) {
        // A backslash takes the next byte with it, so an escaped quote does not end the string.
        // That can carry j past an unfinished text, hence the min.
        size_t j = i + 1;
        while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        return std::min(j + 1, text.size());
    };

    size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a UTF-8 byte order mark
    bool root_seen = false;
    while (i < text.size()) {
        const char c = text[i];
        if (is_space(c)) {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
            continue;
        }
        if (!stack.empty() && stack.back().object && stack.back().expect_key) {
            Frame& f = stack.back();
            if (c == '"') {
                const size_t end = string_end(i);
                std::string_view raw = text.substr(i, end - i);
                std::string key;
                if (raw.find('\\') == std::string_view::npos) {
                    key = std::string(raw.substr(1, raw.size() >= 2 ? raw.size() - 2 : 0));
                } else {
                    try {
                        key = nlohmann::json::parse(raw).get<std::string>();
                    } catch (const std::exception&) {
                        key = std::string(raw);
                    }
                }
                const int line = line_at(i);
                if (!f.deep) {
                    auto [it, fresh] = f.keys.emplace(key, line);
                    if (!fresh) out.duplicates_.push_back({pointer_child(f.pointer, key), key, line, it->second});
                }
                f.key = std::move(key);
                f.expect_key = false;
                i = end;
                continue;
            }
            if (c == '}') {
                stack.pop_back();
                ++i;
                continue;
            }
            ++i;  // not valid JSON; the parser will say so
            continue;
        }
        switch (c) {
            case ',':
                if (!stack.empty()) {
                    if (stack.back().object) stack.back().expect_key = true;
                    else ++stack.back().index;
                }
                ++i;
                continue;
            case ':':
                ++i;
                continue;
            case '}':
            case ']':
                if (!stack.empty()) stack.pop_back();
                ++i;
                continue;
            default: break;
        }
        // A value starts here.
        if (stack.empty()) {
            if (root_seen) break;  // trailing garbage: the parser reports it
            root_seen = true;
        }
        const bool deep = stack.size() >= k_max_depth;
        if (deep && out.too_deep_offset_ == std::string_view::npos) out.too_deep_offset_ = i;
        std::string pointer = deep ? std::string() : value_pointer();
        // emplace keeps the first entry, so for a repeated key the pointer gives the first value's
        // line; the second's is in duplicates_.
        if (!deep) out.lines_.emplace(pointer, line_at(i));
        if (c == '{' || c == '[') {
            Frame f;
            f.object = c == '{';
            f.deep = deep;
            f.pointer = std::move(pointer);
            f.expect_key = f.object;
            stack.push_back(std::move(f));
            ++i;
        } else if (c == '"') {
            i = string_end(i);
        } else {
            size_t j = i;
            while (j < text.size() && is_token_char(text[j])) ++j;
            // A lone '/' is no token character and would leave i where it is; one step forward
            // keeps the loop moving.
            if (j == i) j = i + 1;
            const std::string token(text.substr(i, j - i));
            if (c == '-' || (c >= '0' && c <= '9')) {
                char* end = nullptr;
                const double v = std::strtod(token.c_str(), &end);
                // strtod has to take the whole token, so 1e999 counts as an overflow while 1e999x
                // is left for the parser to refuse.
                if (end == token.c_str() + token.size() && !std::isfinite(v)) {
                    if (!deep) out.overflow_at_.emplace(pointer, out.overflows_.size());
                    out.overflows_.push_back(Overflow{i, token.size(), token});
                }
            }
            i = j;
        }
    }
    return out;
}

int JsonPositions::line(const std::string& pointer) const {
    std::string p = pointer;
    // Cuts one segment at a time: "/objects/3/mass" falls back to "/objects/3", then "/objects",
    // then "" for the root.
    for (;;) {
        auto it = lines_.find(p);
        if (it != lines_.end()) return it->second;
        if (p.empty()) return 0;
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos) p.clear();
        else p.erase(slash);
    }
}

std::string JsonPositions::first_overflow_under(const std::string& pointer) const {
    std::string best;
    size_t best_offset = SIZE_MAX;
    for (const auto& [p, i] : overflow_at_) {
        // The '/' test keeps "/assets/clips/boom2" out when "/assets/clips/boom" is asked for. The
        // map has no order, so the lowest offset decides which is first.
        const bool under = p == pointer || (p.size() > pointer.size() && p.compare(0, pointer.size(), pointer) == 0 &&
                                            p[pointer.size()] == '/');
        if (under && overflows_[i].offset < best_offset) {
            best_offset = overflows_[i].offset;
            best = p;
        }
    }
    return best;
}

const std::string* JsonPositions::overflow(const std::string& pointer) const {
    auto it = overflow_at_.find(pointer);
    return it == overflow_at_.end() ? nullptr : &overflows_[it->second].text;
}

std::string JsonPositions::patched_text(std::string_view text) const {
    std::string out(text);
    for (const Overflow& o : overflows_) {
        if (o.grafted) continue;
        // 1e999 becomes a 0 and four spaces, the same five bytes.
        out[o.offset] = '0';
        for (size_t k = 1; k < o.length; ++k) out[o.offset + k] = ' ';
    }
    return out;
}

void JsonPositions::graft(const JsonPositions& other, const std::string& from, const std::string& to) {
    // `p` is `from` or below it: the same place under `to`.
    auto moved = [&](const std::string& p) -> std::optional<std::string> {
        if (p.compare(0, from.size(), from) != 0 || (p.size() > from.size() && p[from.size()] != '/')) return std::nullopt;
        return to + p.substr(from.size());
    };
    for (const auto& [p, line] : other.lines_)
        if (auto q = moved(p)) lines_[*q] = line;
    for (const auto& [p, index] : other.overflow_at_)
        if (auto q = moved(p)) {
            Overflow o = other.overflows_[index];
            o.grafted = true;
            // The index is this scan's own: the entry lands at the end of this list, not at its
            // place in the other's.
            overflow_at_[*q] = overflows_.size();
            overflows_.push_back(std::move(o));
        }
}

}  // namespace warren
