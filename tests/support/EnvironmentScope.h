/*
 * Records what each variable held before its first change, and the destructor writes those values
 * back to the process environment.
 */
#pragma once
// Environment variables set or removed for the programs a test starts, and
// put back afterwards.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace launcher::testing {

class EnvironmentScope {
public:
    EnvironmentScope() = default;
    ~EnvironmentScope() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

    void Set(const std::string& name, const std::string& value) {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Remove(const std::string& name) {
        Save(name);
        ::unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name) {
        // The first record wins: after Set() to "a" and then to "b", saving again would restore
        // "a" instead of the value from before the scope.
        if (saved_.count(name)) return;
        const char* value = std::getenv(name.c_str());
        // An unset variable is kept apart from an empty one. The text is copied because a later
        // setenv() may invalidate the pointer from getenv().
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace launcher::testing
