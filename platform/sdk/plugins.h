#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The maker's Android plug-ins for the review prompt and the in-app update, reached through the
// bridge to plug-in classes by their names. A call names the bridge class and its static method
// and passes a listener; the plug-in calls the listener back later on its own thread. Which
// plug-ins exist is installed where the program is assembled (Install); a call to a class that
// is not there throws PluginError, as the bridge does. Calls come from the main thread.
namespace sdk::plugins {

inline constexpr const char* kReviewBridge = "com.brumoplugins.review.AppReviewBridge";
inline constexpr const char* kUpdateBridge = "com.brumoplugins.appupdate.AppUpdateBridge";

class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "com.brumoplugins.review.AppReviewListener".
class AppReviewListener {
public:
    virtual ~AppReviewListener() = default;
    virtual void onComplete() = 0;
    virtual void onFailed() = 0;
};

// "com.brumoplugins.appupdate.AppUpdateListener".
class AppUpdateListener {
public:
    virtual ~AppUpdateListener() = default;
    virtual void onSkippedAppUpdate() = 0;
    virtual void onBeginLoadAppUpdate(std::int64_t total_bytes) = 0;
    virtual void onLoadProgressAppUpdated(std::int64_t loaded_bytes) = 0;
};

class PluginsImplementation {
public:
    virtual ~PluginsImplementation() = default;
    // "launch" of the review bridge; throws PluginError when the plug-in is missing.
    virtual void LaunchReview(std::shared_ptr<AppReviewListener> listener) = 0;
    // "check" of the update bridge; throws PluginError when the plug-in is missing.
    virtual void CheckUpdate(std::shared_ptr<AppUpdateListener> listener) = 0;
};

class Plugins {
public:
    Plugins() = delete;
    static void Install(std::shared_ptr<PluginsImplementation> implementation);
    static void SetDefault(std::shared_ptr<PluginsImplementation> implementation);
    // The bridge's static call; throws PluginError for an unknown class or method, or when no
    // plug-ins are installed.
    static void CallStatic(const std::string& class_name, const std::string& method,
                           std::shared_ptr<AppReviewListener> listener);
    static void CallStatic(const std::string& class_name, const std::string& method,
                           std::shared_ptr<AppUpdateListener> listener);
};

}  // namespace sdk::plugins
