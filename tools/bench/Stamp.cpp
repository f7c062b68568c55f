/*
 * Makes wall-clock stamps, turns a given moment into a waiting time, and writes log lines that
 * scripts can parse.
 */
#include "Stamp.h"

#include <cstdio>
#include <ctime>

namespace stamp {

std::string now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    char text[32];
    // The padding keeps the fraction's place value: 5,000,000 ns are 5000 microseconds and print
    // as .005000, not .5000.
    std::snprintf(text, sizeof text, "%lld.%06ld", static_cast<long long>(ts.tv_sec),
                  ts.tv_nsec / 1000);
    return text;
}

std::optional<std::chrono::steady_clock::duration> ahead(double epochSeconds) {
    // The wall clock gives the distance, but the result is a steady-clock duration, so a wait
    // built on it ignores later clock changes.
    const std::chrono::duration<double> left(
        epochSeconds -
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    if (epochSeconds <= 0 || left.count() <= 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(left);
}

void line(const std::string& when, std::string_view word, std::string_view text) {
    std::string out = when;
    out += ' ';
    out += word;
    if (!text.empty()) {
        out += ' ';
        out += text;
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

std::string escaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Without the cast a byte such as 0xFC could be negative and print as more than two hex
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

} // namespace stamp
