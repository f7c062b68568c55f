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
        return parsed(name, fallback,
                      [](const char* text, char** end) { return std::strtol(text, end, 10); });
    }

    // A decimal number, or the fallback when the option is absent or not a number.
    double decimal(std::string_view name, double fallback) const {
        return parsed(name, fallback,
                      [](const char* text, char** end) { return std::strtod(text, end); });
    }

private:
    // The option's value read whole by a strto* function, else the fallback.
    template <typename T, typename Parse>
    T parsed(std::string_view name, T fallback, Parse parse) const {
        const std::string value = text(name);
        if (value.empty())
            return fallback;
        char* end = nullptr;
        const T n = parse(value.c_str(), &end);
        return *end != '\0' ? fallback : n;
    }

    int argc_;
    char** argv_;
};
