// A short fuzz run without libFuzzer, for the test suite: feeds a fuzz target's LLVMFuzzerTestOneInput
// the seed files named on the command line (files, or folders of them), then -runs=N inputs made by
// mutating the seeds and the inputs made before (byte flips, inserted and erased bytes, repeated and
// spliced pieces, tokens of the formats the targets read), from a fixed -seed=S, each at most
// -max_len=L bytes. A fault of the target (a trap, an abort, a sanitizer report) ends the program with
// a failure; the input that made it is written to "<program>-crash.bin" in the working folder, so it can
// be replayed (as a seed file: `<program> -runs=0 <program>-crash.bin`).
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::string;

// Pieces of JSON, Base64 and MessagePack that random bytes seldom make.
const char* const kTokens[] = {"{",     "}",    "[",     "]",    "\"",     ":",     ",",    "null", "true",
                               "false", "-1",   "1e309", "0.5",  "\"id\"", "\\u00", "==",   "\x90", "\x91",
                               "\x92",  "\x93", "\x80",  "\x81", "\xa1",   "\xc0",  "\xc2", "\xc3", "\xcc",
                               "\xcd",  "\xce", "\xd9",  "\xdc", "\xde",   "\xff",  "\x7f", "\x00", "\x01"};

Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Mutate(Bytes& b, const std::vector<Bytes>& pool, std::mt19937& rng, size_t maxLen) {
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    int steps = 1 + static_cast<int>(pick(4));
    for (int s = 0; s < steps; ++s) {
        switch (pick(7)) {
            case 0:  // flip a bit
                if (!b.empty()) b[pick(b.size())] ^= static_cast<char>(1u << pick(8));
                break;
            case 1:  // a random byte in
                b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), static_cast<char>(pick(256)));
                break;
            case 2:  // a piece out
                if (!b.empty()) {
                    size_t at = pick(b.size());
                    b.erase(at, 1 + pick(std::min<size_t>(16, b.size() - at)));
                }
                break;
            case 3:  // a piece repeated
                if (!b.empty()) {
                    size_t at = pick(b.size());
                    Bytes piece = b.substr(at, 1 + pick(std::min<size_t>(32, b.size() - at)));
                    b.insert(pick(b.size() + 1), piece);
                }
                break;
            case 4: {  // a token in
                const char* t = kTokens[pick(std::size(kTokens))];
                b.insert(pick(b.size() + 1), Bytes(t, std::max<size_t>(1, std::strlen(t))));
                break;
            }
            case 5:  // spliced with another input
                if (!pool.empty()) {
                    const Bytes& o = pool[pick(pool.size())];
                    b = b.substr(0, pick(b.size() + 1)) + o.substr(pick(o.size() + 1));
                }
                break;
            default:  // a byte replaced
                if (!b.empty()) b[pick(b.size())] = static_cast<char>(pick(256));
                break;
        }
    }
    if (b.size() > maxLen) b.resize(maxLen);
}

std::string gCrashFile = "short-run-crash.bin";
const Bytes* gCurrent = nullptr;

// On a fault: the input being run goes to the crash file (with async-signal-safe calls only), then the
// signal takes its default course.
void OnFault(int sig) {
    if (gCurrent) {
        int fd = ::open(gCrashFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(fd, gCurrent->data(), gCurrent->size());
            ::close(fd);
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void Run(const Bytes& b) {
    gCurrent = &b;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    gCurrent = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    unsigned seed = 1;
    size_t maxLen = 4096;
    std::vector<Bytes> seeds;
    gCrashFile = std::filesystem::path(argv[0]).filename().string() + "-crash.bin";
    for (int sig : {SIGABRT, SIGILL, SIGSEGV, SIGBUS, SIGFPE, SIGTRAP}) std::signal(sig, OnFault);
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.rfind("-runs=", 0) == 0) {
            runs = std::atol(argv[i] + 6);
        } else if (a.rfind("-seed=", 0) == 0) {
            seed = static_cast<unsigned>(std::strtoul(argv[i] + 6, nullptr, 10));
        } else if (a.rfind("-max_len=", 0) == 0) {
            maxLen = static_cast<size_t>(std::atol(argv[i] + 9));
        } else if (std::filesystem::is_directory(a)) {
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file()) seeds.push_back(ReadFile(e.path()));
        } else if (std::filesystem::is_regular_file(a)) {
            seeds.push_back(ReadFile(a));
        } else {
            std::fprintf(stderr, "short run: no such seed file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    // Folder order is the file system's; sort so the run is the same everywhere.
    std::sort(seeds.begin(), seeds.end());
    for (const Bytes& s : seeds) Run(s);
    std::mt19937 rng(seed);
    std::vector<Bytes> pool = seeds;
    if (pool.empty()) pool.push_back(Bytes());
    for (long r = 0; r < runs; ++r) {
        Bytes b = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
        Mutate(b, pool, rng, maxLen);
        Run(b);
        if (pool.size() < 256)
            pool.push_back(b);
        else
            pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)] = std::move(b);
    }
    std::printf("short run: %zu seeds and %ld generated inputs, no fault\n", seeds.size(), runs);
    return 0;
}
