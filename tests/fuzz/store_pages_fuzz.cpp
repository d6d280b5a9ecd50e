// fuzz-links: brumo_analytics
// fuzz-instrument: analytics/application_info.cpp
// fuzz-seconds: 15
// Store pages are outside input: details pages, lookup answers and developer pages of any bytes
// give a record (valid UTF-8 throughout) or none, never a crash. The first byte picks the scanner.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analytics/application_info.h"
#include "engine/core/log.h"
#include "engine/core/utf8.h"

namespace {

using Brumo::AppStore::AccountInfo;
using Brumo::AppStore::ApplicationInfo;
using Brumo::AppStore::ApplicationInfoLoader;

// Rejected pages log; writing every line, or the page dump, would only slow the run down.
const bool kQuiet = [] {
    engine::Log::ClearSinks();
    Brumo::AppStore::Hosts().page_dump_path.clear();
    return true;
}();

void CheckUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const engine::Utf8Char c = engine::DecodeUtf8(text, i);
        if (!c.valid || c.length == 0) __builtin_trap();
        i += c.length;
    }
}

void Check(const ApplicationInfo& info) {
    for (const std::string* field :
         {&info.artworkUrl100, &info.trackName, &info.description, &info.artistId, &info.version})
        CheckUtf8(*field);
    if (engine::CodePointCount(info.description) > 100) __builtin_trap();
    (void)ApplicationInfo::FromJson(info.ToJson());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    (void)kQuiet;
    if (size == 0) return 0;
    const std::string_view page(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    switch (bytes[0] % 4) {
        case 0: {
            ApplicationInfoLoader loader(engine::RuntimePlatform::Android, nullptr);
            if (const auto info = loader.ParseAndroidPage(page)) Check(*info);
            break;
        }
        case 1:
            if (const auto info = ApplicationInfoLoader::ParseiOSPage(page)) Check(*info);
            break;
        case 2: {
            // Inside the part of a developer page that the scan reads.
            const std::string body =
                std::string(190000, ' ') + std::string(page) + std::string(20000, ' ');
            if (const auto id = AccountInfo::ParseAndroidPage(body)) CheckUtf8(*id);
            break;
        }
        default: {
            const std::string body =
                std::string(15000, ' ') + std::string(page) + std::string(85000, ' ');
            if (const auto id = AccountInfo::ParseiOSPage(body)) CheckUtf8(*id);
            break;
        }
    }
    return 0;
}
