/*
 * Filters messages by level, then hands them to the installed sink or, with none, to stderr.
 * LogCapture puts its own sink in and the previous one back when it ends, so nested captures must
 * end in reverse order of creation.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace warren {

namespace {
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}
LogLevel g_level = LogLevel::info;
}  // namespace

void Log::write(LogLevel level, std::string_view msg) {
    if (level < g_level) return;
    if (sink()) {
        sink()(level, msg);
        return;
    }
    const char* prefix = level == LogLevel::error ? "error: " : (level == LogLevel::warning ? "warning: " : "");
    // A string_view need not end in a null, so its length goes along as the precision.
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(msg.size()), msg.data());
}

Log::Sink Log::set_sink(Sink s) {
    Sink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void Log::set_level(LogLevel level) { g_level = level; }

LogCapture::LogCapture() {
    previous_ = Log::set_sink([this](LogLevel l, std::string_view m) { lines.push_back({l, std::string(m)}); });
}

LogCapture::~LogCapture() { Log::set_sink(std::move(previous_)); }

std::string LogCapture::text() const {
    std::string out;
    for (const auto& l : lines) {
        out += l.text;
        out += '\n';
    }
    return out;
}

}  // namespace warren
