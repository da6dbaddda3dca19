#include "engine/level/asset_kinds.h"

#include <nlohmann/json.hpp>

namespace warren {

void AssetContext::error(std::string message, std::string at) {
    if (failed_) return;
    failed_ = true;
    message_ = std::move(message);
    at_ = std::move(at);
}

namespace {
struct Kind {
    std::string name;
    AssetLoader loader;
};
std::vector<Kind>& kinds() {
    static std::vector<Kind> k;
    return k;
}
}  // namespace

void AssetKinds::add(std::string kind, AssetLoader loader) {
    for (Kind& k : kinds())
        if (k.name == kind) {
            k.loader = std::move(loader);
            return;
        }
    kinds().push_back({std::move(kind), std::move(loader)});
}

const AssetLoader* AssetKinds::find(std::string_view kind) {
    for (const Kind& k : kinds())
        if (k.name == kind) return &k.loader;
    return nullptr;
}

std::vector<std::string> AssetKinds::names() {
    std::vector<std::string> out;
    for (const Kind& k : kinds()) out.push_back(k.name);
    return out;
}

}  // namespace warren
