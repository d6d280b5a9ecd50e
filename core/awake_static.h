#pragma once

#include <stdexcept>
#include <string>

namespace Brumo {

// The start-up guard. A guarded initialiser begins with AwakeStatic::Done(); with the settings'
// static_awake_initialization false it raises SkipAwakeStatic, which ends that initialiser (the
// start-up driver reports it and goes on). Main thread only.
class AwakeStatic {
public:
    // The error that ends a guarded initialiser. Its report carries the message alone: its stack
    // trace, source and help link are always empty.
    class SkipAwakeStatic : public std::runtime_error {
    public:
        SkipAwakeStatic() : std::runtime_error("by Brumo Settings.") {}
        [[nodiscard]] std::string StackTrace() const { return ""; }
        [[nodiscard]] std::string Source() const { return ""; }
        void SetSource(const std::string&) {}
        [[nodiscard]] std::string HelpLink() const { return ""; }
        void SetHelpLink(const std::string&) {}
    };

    // True when first used; loading the settings overwrites it with static_awake_initialization.
    static inline bool enabled = true;

    // `target` names the calling class; it is not used.
    static void Done(const char* target = nullptr) {
        (void)target;
        if (!enabled) throw SkipAwakeStatic();
    }
};

// Marks a game initialiser of the before-first-scene phase; the argument is ignored. Games
// register such functions with engine::Startup under this phase.
struct AwakeStaticAttribute {
    explicit AwakeStaticAttribute(bool before_all) { (void)before_all; }
};

}  // namespace Brumo
