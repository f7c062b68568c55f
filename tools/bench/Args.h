#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

// "--name value" pairs of a bench tool's command line.
class Args {
public:
    Args(int argc, char** argv) : argc_(argc), argv_(argv) {}

    std::string text(std::string_view name, std::string fallback = {}) const {
        for (int i = 1; i + 1 < argc_; ++i) {
            if (name == argv_[i]) {
                return argv_[i + 1];
            }
        }
        return fallback;
    }

    // A whole number, or the fallback when the option is absent or not a number.
    long number(std::string_view name, long fallback) const {
        const std::string value = text(name);
        char* end = nullptr;
        const long n = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
        return value.empty() || *end != '\0' ? fallback : n;
    }

    // A decimal number, or the fallback when the option is absent or not a number.
    double decimal(std::string_view name, double fallback) const {
        const std::string value = text(name);
        char* end = nullptr;
        const double d = value.empty() ? 0 : std::strtod(value.c_str(), &end);
        return value.empty() || *end != '\0' ? fallback : d;
    }

private:
    int argc_;
    char** argv_;
};
