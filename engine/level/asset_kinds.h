#pragma once
// The kinds of asset a level's "assets" section may hold ("clips", "meshes",
// "materials", "textures"). The module that owns an asset type registers one
// loader for its section, once, before levels load:
//
//   AssetKinds::add<AudioClip>([](const nlohmann::json& data, AssetContext& ctx) {
//       auto clip = std::make_shared<AudioClip>();
//       if (!data.contains("length")) ctx.error("a clip needs \"length\"");
//       ...
//       return clip;
//   });
//
// A level names an asset by its key in that section ("walk" for
// assets.clips.walk); an Asset<AudioClip> field then holds the loaded one.
// Every asset in the section is loaded, used or not, so a fault in one is
// found by `warren --check` before anything plays it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace warren {

class AssetContext {
public:
    AssetContext(std::string kind, std::string name, std::string base_dir)
        : kind_(std::move(kind)), name_(std::move(name)), base_dir_(std::move(base_dir)) {}
    const std::string& kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // Folder of the level file ("" for a level read from memory), for assets
    // that name files beside it.
    const std::string& base_dir() const { return base_dir_; }

    // Reports a fault in the asset's data; `at` is a JSON pointer inside the
    // asset ("/frames/2") so the message names that line. The first is kept.
    void error(std::string message, std::string at = "");
    bool failed() const { return failed_; }
    const std::string& message() const { return message_; }
    const std::string& at() const { return at_; }

private:
    std::string kind_, name_, base_dir_;
    bool failed_ = false;
    std::string message_, at_;
};

// Makes one asset from its JSON data; nullptr (after ctx.error) when it cannot.
using AssetLoader = std::function<std::shared_ptr<void>(const nlohmann::json& data, AssetContext& ctx)>;

class AssetKinds {
public:
    // Registering a kind again replaces its loader.
    static void add(std::string kind, AssetLoader loader);
    // For a type T with `static constexpr const char* asset_kind`; the loader
    // returns std::shared_ptr<T>, which Asset<T> fields then hold.
    template <class T, class F>
    static void add(F loader) {
        add(T::asset_kind, [loader](const nlohmann::json& data, AssetContext& ctx) -> std::shared_ptr<void> {
            std::shared_ptr<T> made = loader(data, ctx);
            return made;
        });
    }
    static const AssetLoader* find(std::string_view kind);
    static std::vector<std::string> names();
};

}  // namespace warren
