#include "engine/scene/registry.h"

#include <algorithm>

#include "engine/core/log.h"

namespace warren {

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry r;
    return r;
}

void ComponentRegistry::add_type(ComponentType t) {
    for (auto& existing : types_)
        if (existing.name == t.name) {
            existing = std::move(t);  // registering twice is harmless
            return;
        }
    types_.push_back(std::move(t));
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    for (const auto& t : types_)
        if (t.name == name) return &t;
    return nullptr;
}

namespace {
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t prev = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cur = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, prev + (same ? 0 : 1)});
            prev = cur;
        }
    }
    return row[b.size()];
}
}  // namespace

std::string ComponentRegistry::suggest(std::string_view name) const {
    std::string best;
    size_t best_d = std::max<size_t>(3, name.size() / 3) + 1;
    for (const auto& t : types_) {
        size_t d = edit_distance(name, t.name);
        if (d < best_d) { best_d = d; best = t.name; }
    }
    return best;
}

}  // namespace warren
