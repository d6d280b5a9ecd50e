#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/math.h"

namespace engine {

enum class ScreenOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};
enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};
enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer };

// Screen size, safe area, orientation and sleep timeout. Read by everyone on the main thread; set
// by the back end (headless: by tests and the program's options).
class Screen {
public:
    [[nodiscard]] static int width() { return state().width; }
    [[nodiscard]] static int height() { return state().height; }
    [[nodiscard]] static Rect safeArea() { return state().safe_area; }
    [[nodiscard]] static float dpi() { return state().dpi; }
    [[nodiscard]] static ScreenOrientation orientation() { return state().orientation; }
    static void set_orientation(ScreenOrientation o) { state().orientation = o; }
    // Seconds before the screen dims; -1 = never, -2 = system setting.
    [[nodiscard]] static int sleepTimeout() { return state().sleep_timeout; }
    static void set_sleepTimeout(int value) { state().sleep_timeout = value; }

    // For back ends: the safe area follows the size unless set after it.
    static void SetSize(int width, int height);
    static void SetSafeArea(Rect area) { state().safe_area = area; }
    static void SetDpi(float dpi) { state().dpi = dpi; }

    struct State {
        int width = 1920, height = 1080;
        Rect safe_area{0, 0, 1920, 1080};
        float dpi = 320;
        ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
        int sleep_timeout = -2;
    };
    static State& state();
};

// What the program knows of itself and its device.
class Application {
public:
    [[nodiscard]] static RuntimePlatform platform() { return state().platform; }
    [[nodiscard]] static bool isMobilePlatform() {
        return state().platform == RuntimePlatform::Android ||
               state().platform == RuntimePlatform::IPhonePlayer;
    }
    [[nodiscard]] static bool isEditor() { return false; }
    [[nodiscard]] static const std::string& identifier() { return state().identifier; }
    [[nodiscard]] static const std::string& version() { return state().version; }
    [[nodiscard]] static const std::string& productName() { return state().product_name; }
    // The engine the program runs on, as the build information names it.
    [[nodiscard]] static const std::string& engineName() { return state().engine_name; }
    [[nodiscard]] static const std::string& engineVersion() { return state().engine_version; }
    [[nodiscard]] static bool isDevelopmentBuild() { return state().development_build; }
    [[nodiscard]] static NetworkReachability internetReachability() { return state().reachability; }
    // Folder for files the program keeps (caches, the preference store by default).
    [[nodiscard]] static const std::string& persistentDataPath() {
        return state().persistent_data_path;
    }
    // Folder for files the program may lose at any time (downloaded caches), beside the
    // persistent data folder.
    [[nodiscard]] static const std::string& temporaryCachePath() {
        return state().temporary_cache_path;
    }
    // Read-only data shipped beside the program (local copies of downloadable data).
    [[nodiscard]] static const std::string& streamingAssetsPath() {
        return state().streaming_assets_path;
    }
    [[nodiscard]] static const std::string& systemLanguage() { return state().system_language; }
    [[nodiscard]] static bool isFocused() { return state().focused; }
    [[nodiscard]] static bool isPaused() { return state().paused; }
    [[nodiscard]] static int targetFrameRate() { return state().target_frame_rate; }
    static void set_targetFrameRate(int fps) { state().target_frame_rate = fps; }
    // Asks the program to end after the current frame.
    static void Quit() { state().quit_requested = true; }
    [[nodiscard]] static bool quitRequested() { return state().quit_requested; }
    static void OpenURL(const std::string& url);
    // The URLs opened so far (the headless back end opens nothing).
    [[nodiscard]] static const std::vector<std::string>& openedUrls() {
        return state().opened_urls;
    }

    struct State {
        RuntimePlatform platform = RuntimePlatform::Android;
        std::string identifier = "com.brumo.game";
        std::string version = "1.0.0";
        std::string product_name = "Brumo";
        std::string engine_name = "Brumo Engine";
        std::string engine_version = "1.0.0";
        bool development_build = false;
        NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
        std::string persistent_data_path = "/tmp/brumo";
        std::string temporary_cache_path = "/tmp/brumo-cache";
        std::string streaming_assets_path = "content/StreamingAssets";
        // A locale-like name ("English", "Russian", "Hindi"...), as the device reports it.
        std::string system_language = "English";
        bool focused = true;
        bool paused = false;
        int target_frame_rate = -1;
        bool quit_requested = false;
        std::vector<std::string> opened_urls;
        // SystemInfo's identifier once known (set by a back end, read or made on first use).
        std::string device_unique_identifier;
    };
    static State& state();
};

// The device's hardware and system, as the back end reports them (headless: settable, with the
// values of a mid-range phone). Main thread only.
class SystemInfo {
public:
    // An identifier of this device that stays the same across restarts: 32 lower-case hex
    // digits. A back end may set one (SetDeviceUniqueIdentifier); otherwise the first call reads
    // the file "device_id" in the persistent data folder, or makes a random identifier and
    // writes it there (to a temporary name, then renamed). A folder that cannot be written is
    // logged once and the identifier lives for this run only. Main thread only.
    [[nodiscard]] static const std::string& deviceUniqueIdentifier();
    // For back ends and tests: an identifier to answer instead (empty: back to the file).
    static void SetDeviceUniqueIdentifier(std::string identifier);
    // The file name inside the persistent data folder.
    static constexpr const char* kIdentifierFile = "device_id";
    // Whether `text` has the identifier's form (32 hex digits).
    [[nodiscard]] static bool IsIdentifier(std::string_view text);

    [[nodiscard]] static const std::string& deviceModel() { return state().device_model; }
    [[nodiscard]] static const std::string& deviceName() { return state().device_name; }
    [[nodiscard]] static const std::string& operatingSystem() { return state().operating_system; }
    [[nodiscard]] static const std::string& processorType() { return state().processor_type; }
    [[nodiscard]] static int processorCount() { return state().processor_count; }
    // Megahertz.
    [[nodiscard]] static int processorFrequency() { return state().processor_frequency; }
    // Megabytes.
    [[nodiscard]] static int systemMemorySize() { return state().system_memory_size; }
    [[nodiscard]] static int graphicsMemorySize() { return state().graphics_memory_size; }
    [[nodiscard]] static const std::string& graphicsDeviceName() {
        return state().graphics_device_name;
    }

    struct State {
        std::string device_model = "Brumo Headless Phone";
        std::string device_name = "headless";
        std::string operating_system = "Android OS 13 / API-33";
        std::string processor_type = "ARM64 FP ASIMD AES";
        int processor_count = 8;
        int processor_frequency = 2400;
        int system_memory_size = 3072;
        int graphics_memory_size = 1024;
        std::string graphics_device_name = "Headless GPU";
    };
    static State& state();
};

// The system clipboard. Headless it is a text of the process; a window back end may mirror it.
// Main thread only.
class Clipboard {
public:
    [[nodiscard]] static const std::string& systemCopyBuffer() { return state().text; }
    static void set_systemCopyBuffer(std::string text) { state().text = std::move(text); }

    struct State {
        std::string text;
    };
    static State& state();
};

// Graphics quality levels by name.
class QualitySettings {
public:
    [[nodiscard]] static const std::vector<std::string>& names() { return state().names; }
    [[nodiscard]] static int GetQualityLevel() { return state().level; }
    // Clamped to the levels there are. `applyExpensiveChanges` false skips the changes that
    // stall a device (anti-aliasing and the like); headless only records which kind it was.
    static void SetQualityLevel(int level);
    static void SetQualityLevel(int level, bool applyExpensiveChanges);

    struct State {
        std::vector<std::string> names{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
        int level = 3;
        bool last_expensive = true;  // the kind of the last change
    };
    static State& state();
};

}  // namespace engine
