#pragma once
// The game's log. Messages go to stderr unless a sink is installed; tests
// install a sink to read what was said.

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace warren {

enum class LogLevel { info, warning, error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void info(std::string_view msg) { write(LogLevel::info, msg); }
    static void warning(std::string_view msg) { write(LogLevel::warning, msg); }
    static void error(std::string_view msg) { write(LogLevel::error, msg); }
    static void write(LogLevel level, std::string_view msg);

    // Replaces the sink; an empty sink restores stderr. Returns the old one.
    static Sink set_sink(Sink sink);
    // Messages at or above this level are written (default info).
    static void set_level(LogLevel level);
};

// Joins the arguments through an ostream: str("hit ", n, " at ", pos).
template <class... A>
std::string str(const A&... a) {
    std::ostringstream os;
    (os << ... << a);
    return os.str();
}

// Scoped capture for tests: every message said while it lives is kept in `lines`.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    struct Line { LogLevel level; std::string text; };
    std::string text() const;
    bool contains(std::string_view s) const { return text().find(s) != std::string::npos; }
    // Lines that contain `s`, and `also` too when it is given.
    size_t count(std::string_view s, std::string_view also = {}) const {
        size_t n = 0;
        for (const Line& l : lines)
            if (l.text.find(s) != std::string::npos && l.text.find(also) != std::string::npos) ++n;
        return n;
    }
    std::vector<Line> lines;

private:
    Log::Sink previous_;
};

}  // namespace warren
