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
//
// An asset may name another asset of the same level (a material its
// texture): ctx.find<Texture>("planks", "main_texture") hands it over,
// loading it first if the file lists it further down, so the order of the
// sections in the file does not matter. Names only ever resolve within the
// level being loaded.
//
// A kind may also know names of its own that no level declares ("box" for
// meshes, see add_builtins); a level's asset of the same name comes first.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace warren {

class AssetContext;

// Where an asset loader's look-ups go: the level being loaded.
class AssetSource {
public:
    // The asset of that kind and name, or nullptr after asking.error(...).
    virtual std::shared_ptr<void> find_asset(AssetContext& asking, std::string_view kind, std::string_view name,
                                             const std::string& field) = 0;

protected:
    ~AssetSource() = default;
};

class AssetContext {
public:
    AssetContext(std::string kind, std::string name, std::string base_dir, AssetSource* source = nullptr)
        : kind_(std::move(kind)), name_(std::move(name)), base_dir_(std::move(base_dir)), source_(source) {}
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

    // Another asset of the same level by kind and name, or a built-in of that
    // kind. `field` is the key of this asset's data that names it
    // ("main_texture"): a missing name or a chain of assets that comes back
    // to one already being loaded is reported there, and a fault of the named
    // asset stops the load with that asset's own message. Either way this
    // returns nullptr and failed() is true; the loader then gives up.
    // Valid only during the loader's call.
    std::shared_ptr<void> find(std::string_view kind, std::string_view name, const std::string& field);
    template <class T>
    std::shared_ptr<T> find(std::string_view name, const std::string& field) {
        return std::static_pointer_cast<T>(find(T::asset_kind, name, field));
    }

private:
    std::string kind_, name_, base_dir_;
    AssetSource* source_ = nullptr;  // the level being loaded; none for an asset read on its own
    bool failed_ = false;
    std::string message_, at_;
};

// Makes one asset from its JSON data; nullptr (after ctx.error) when it cannot.
using AssetLoader = std::function<std::shared_ptr<void>(const nlohmann::json& data, AssetContext& ctx)>;
// The built-in asset of a name, or nullptr when the kind has none of that name.
using BuiltinAssets = std::function<std::shared_ptr<void>(std::string_view name)>;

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

    // Names a kind resolves without the level declaring them; `names` lists
    // them for messages ("did you mean"). Registering again replaces them.
    static void add_builtins(std::string kind, std::vector<std::string> names, BuiltinAssets make);
    static std::shared_ptr<void> builtin(std::string_view kind, std::string_view name);
    static std::vector<std::string> builtin_names(std::string_view kind);
};

}  // namespace warren
