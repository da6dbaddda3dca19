/*
 * Keeps two process-wide tables keyed by asset kind, one of loaders and one of built-in assets,
 * and gives a running loader its look-ups and its place to report a fault. With a source,
 * AssetContext::find asks that source alone; without one it tries the built-ins. Whichever way it
 * goes, nullptr comes back exactly when the context has failed, so a loader can stop on either
 * sign.
 */
#include "engine/level/asset_kinds.h"

#include <nlohmann/json.hpp>

namespace warren {

void AssetContext::error(std::string message, std::string at) {
    // A later call changes nothing, so message_ and at_ stay a pair from the same fault.
    if (failed_) return;
    failed_ = true;
    message_ = std::move(message);
    at_ = std::move(at);
}

std::shared_ptr<void> AssetContext::find(std::string_view kind, std::string_view name, const std::string& field) {
    if (failed_) return nullptr;
    if (source_) {
        std::shared_ptr<void> found = source_->find_asset(*this, kind, name, field);
        if (!found && !failed_) error(field + ": no " + std::string(kind) + " asset named \"" + std::string(name) + "\"", "/" + field);
        return failed_ ? nullptr : found;
    }
    if (std::shared_ptr<void> b = AssetKinds::builtin(kind, name)) return b;
    error(field + ": no " + std::string(kind) + " asset named \"" + std::string(name) + "\" outside a level", "/" + field);
    return nullptr;
}

namespace {
struct Kind {
    std::string name;
    AssetLoader loader;
};
std::vector<Kind>& kinds() {
    // Built on the first call, so a module may register from a static initializer before main.
    static std::vector<Kind> k;
    return k;
}

struct Builtins {
    std::string kind;
    std::vector<std::string> names;
    BuiltinAssets make;
};
std::vector<Builtins>& builtins() {
    static std::vector<Builtins> b;
    return b;
}
const Builtins* builtins_of(std::string_view kind) {
    for (const Builtins& b : builtins())
        if (b.kind == kind) return &b;
    return nullptr;
}
}  // namespace

void AssetKinds::add(std::string kind, AssetLoader loader) {
    for (Kind& k : kinds())
        if (k.name == kind) {
            // The entry is changed in place, so a pointer that find gave out now leads to the new
            // loader; adding a new kind may move the entries instead.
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

void AssetKinds::add_builtins(std::string kind, std::vector<std::string> names, BuiltinAssets make) {
    for (Builtins& b : builtins())
        if (b.kind == kind) {
            b.names = std::move(names);
            b.make = std::move(make);
            return;
        }
    builtins().push_back({std::move(kind), std::move(names), std::move(make)});
}

std::shared_ptr<void> AssetKinds::builtin(std::string_view kind, std::string_view name) {
    const Builtins* b = builtins_of(kind);
    return b && b->make ? b->make(name) : nullptr;
}

std::vector<std::string> AssetKinds::builtin_names(std::string_view kind) {
    const Builtins* b = builtins_of(kind);
    return b ? b->names : std::vector<std::string>{};
}

}  // namespace warren
