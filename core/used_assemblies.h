#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Brumo {

// A type as a module registers it: its full name and, when registered from code, its type_info.
struct RegisteredType {
    std::string name;
    const std::type_info* info = nullptr;
};

// The program's modules and the types they register by name. There is no run-time reflection:
// a module that wants its types found registers them (usually from its Register... function).
// Lookups never fail: an unknown module or type answers an empty list or null. Main thread only.
class UsedAssemblies {
public:
    UsedAssemblies() = delete;

    // The game's own code module and its editor module (fixed by the build).
    static constexpr std::string_view custom = "Brumo.Game";
    static constexpr std::string_view custom_editor = "Brumo.Game-Editor";
    static constexpr std::string_view brumo_ads_editor = "Brumo.ADS-Editor";
    static constexpr std::string_view asset_bundles = "Brumo.AssetBundles";
    static constexpr std::string_view asset_bundles_editor = "Brumo.AssetBundles-Editor";
    static constexpr std::string_view video = "Brumo.VideoModule";

    // Adds a type to a module; registering the same name twice keeps the first.
    static void RegisterType(std::string_view assembly_name, std::string_view type_name,
                             const std::type_info* info = nullptr);
    template <typename T>
    static void RegisterType(std::string_view assembly_name);

    // Every type of the module, in registration order; empty when the module is unknown.
    [[nodiscard]] static std::vector<RegisteredType> TryGetTypes(std::string_view assembly_name);
    // The named type of the module, or null.
    [[nodiscard]] static const RegisteredType* TryGetType(std::string_view assembly_name,
                                                          std::string_view type_name);

private:
    static std::string NameOf(const std::type_info& info);
};

template <typename T>
void UsedAssemblies::RegisterType(std::string_view assembly_name) {
    RegisterType(assembly_name, NameOf(typeid(T)), &typeid(T));
}

}  // namespace Brumo
