// Replays fuzz inputs through a target's entry point without libFuzzer: every file
// named on the command line, or in ZAV_FUZZ_INPUTS (':'-separated), folders taken
// whole and in name order. Fails when there is nothing to replay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {
std::vector<std::string> places(int argc, char** argv) {
    std::vector<std::string> list(argv + 1, argv + argc);
    if (!list.empty())
        return list;
    const char* env = std::getenv("ZAV_FUZZ_INPUTS");
    std::string rest = env ? env : "";
    for (std::size_t colon; (colon = rest.find(':')) != std::string::npos; rest.erase(0, colon + 1))
        list.push_back(rest.substr(0, colon));
    if (!rest.empty())
        list.push_back(rest);
    return list;
}

std::vector<fs::path> inputFiles(const std::vector<std::string>& where) {
    std::vector<fs::path> files;
    for (const fs::path place : where) {
        if (fs::is_directory(place)) {
            std::vector<fs::path> inFolder;
            for (const auto& entry : fs::directory_iterator(place))
                if (entry.is_regular_file())
                    inFolder.push_back(entry.path());
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else if (fs::is_regular_file(place)) {
            files.push_back(place);
        } else {
            std::fprintf(stderr, "replay: %s does not exist\n", place.c_str());
            std::exit(1);
        }
    }
    return files;
}
} // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<fs::path> files = inputFiles(places(argc, argv));
    if (files.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 1;
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // Named first, so the input that aborts is the last one in the output.
        std::fprintf(stderr, "replay: %s\n", file.c_str());
        static const std::uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none
                                             : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               bytes.size());
    }
    std::printf("replay: %zu inputs\n", files.size());
    return 0;
}
