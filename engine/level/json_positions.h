#pragma once
// Where each value of a JSON text stands. nlohmann::json keeps no positions,
// so a second, light pass over the text records the line of every value by
// its JSON pointer ("/objects/0/components/1/mass"), so that every message
// about level data can name the line of the offending value.
//
// The same pass finds what the parser would not report well: a key given
// twice in one object (the parser silently keeps the last), and numbers too
// large for a double (1e999), which the parser refuses without a position.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace warren {

// JSON pointers, escaped the standard way (~0 for ~, ~1 for /).
std::string pointer_child(const std::string& pointer, std::string_view key);
std::string pointer_child(const std::string& pointer, size_t index);

class JsonPositions {
public:
    // Scans `text` (comments // and /* */ allowed). It never fails: on text
    // the parser would refuse it records what it can.
    static JsonPositions scan(std::string_view text);

    // Line (1-based) where the value at `pointer` starts; for a pointer not
    // seen, the line of its nearest recorded parent; 0 when nothing is known.
    int line(const std::string& pointer) const;

    // A key given twice in one object.
    struct DuplicateKey {
        std::string pointer;  // of the second value
        std::string key;
        int line = 0, first_line = 0;
    };
    const std::vector<DuplicateKey>& duplicate_keys() const { return duplicates_; }

    // Numbers whose value does not fit a double. `patched_text` has each of
    // them replaced by a 0 padded to the same length, so the parser accepts
    // the text and byte offsets stay where they were; the level reader asks
    // `overflow` before it trusts any number.
    const std::string* overflow(const std::string& pointer) const;  // the number as written
    // The first such number at or below `pointer` (its pointer), or "".
    std::string first_overflow_under(const std::string& pointer) const;
    bool has_overflow() const { return !overflows_.empty(); }
    // Byte offset of the first value nested deeper than any level needs
    // (k_max_depth brackets), or npos. Such text is refused before it is
    // parsed: pointers grow with depth, so recording every value of a
    // pathologically deep text would take memory quadratic in its depth.
    // Objects 200 deep (two brackets each, see level_loader.cpp) stand about
    // 400 brackets down, which leaves room for their components' fields.
    size_t too_deep_offset() const { return too_deep_offset_; }
    static constexpr size_t k_max_depth = 512;
    std::string patched_text(std::string_view text) const;

    // Takes in what `other` (the scan of another text) knows at `from` and
    // below, as if it stood at `to` here: the lines of a file's values moved
    // into a document that gathers several files. The lines stay those of
    // the other text; which file they are in is the caller's to remember.
    void graft(const JsonPositions& other, const std::string& from, const std::string& to);

private:
    std::unordered_map<std::string, int> lines_;
    std::vector<DuplicateKey> duplicates_;
    struct Overflow {
        size_t offset, length;
        std::string text;
        bool grafted = false;  // from another text: nothing of this one to patch
    };
    std::vector<Overflow> overflows_;
    size_t too_deep_offset_ = std::string_view::npos;
    std::unordered_map<std::string, size_t> overflow_at_;
};

// 1-based line and column of a byte offset (0-based) in `text`.
struct TextPosition {
    int line = 1, column = 1;
};
TextPosition position_of(std::string_view text, size_t offset);

}  // namespace warren
