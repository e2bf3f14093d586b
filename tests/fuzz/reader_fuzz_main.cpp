// Runs the reader's fuzz target without libFuzzer, so that every test run
// fuzzes the reader a little: each corpus file as it is, then mutations of
// them drawn from a seed. A file given by name is replayed as it is, such as
// a crash-* input that libFuzzer kept. A broken invariant aborts.
//
//   reader_fuzz [--runs N] [--seed S] CORPUS_DIR_OR_FILE...

#include "document/DrawingFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Run(const std::string& input) { LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()); }

std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pieces the reader treats specially, so that mutations reach its checks
// sooner than random bytes would.
const char* const Tokens[] = { " ", "\n", "\r\n", "-", "0", "1000000000", "-1000000001", "99999999999999999999", "end", "end 0", "line",
    "arc", "bezier", "curve-drawing 1", "\t", "\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82" };

std::string Mutate(std::string s, std::mt19937_64& rng)
{
    const auto below = [&rng](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    for (std::size_t k = 0, n = 1 + below(4); k < n; ++k) {
        const std::size_t at = below(s.size() + 1);
        switch (below(6)) {
        case 0:
            if (!s.empty())
                s[below(s.size())] = static_cast<char>(rng());
            break;
        case 1:
            s.insert(at, Tokens[below(std::size(Tokens))]);
            break;
        case 2:
            s.erase(at, 1 + below(16));
            break;
        case 3:
            s.resize(at);
            break;
        case 4: {
            // One line repeated up to 2^17 times reaches the limit of curves;
            // the copies stop at 2 MiB, which keeps each input quick to read.
            // Such long inputs are rare, so that most runs stay quick.
            const std::size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
            const std::size_t from = start == std::string::npos ? 0 : start + 1;
            const std::size_t end = s.find('\n', from);
            const std::string line = s.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
            std::string copies;
            const std::size_t times = below(16) == 0 ? std::size_t(1) << below(18) : 1 + below(4);
            for (std::size_t r = times; r > 0 && copies.size() + line.size() <= (2u << 20); --r)
                copies += line;
            s.insert(from, copies);
            break;
        }
        default:
            s.insert(at, std::to_string(static_cast<long long>(rng()) >> below(64)));
            break;
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long long runs = 10000, seed = 0;
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    corpus.push_back(Slurp(entry.path()));
        } else if (std::filesystem::is_regular_file(argv[i]))
            corpus.push_back(Slurp(argv[i]));
        else {
            std::fprintf(stderr, "usage: reader_fuzz [--runs N] [--seed S] CORPUS_DIR_OR_FILE...\n");
            return 2;
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "reader_fuzz: no input\n");
        return 2;
    }
    for (const std::string& input : corpus)
        Run(input);
    std::mt19937_64 rng(seed);
    unsigned long long accepted = 0;
    for (unsigned long long r = 0; r < runs; ++r) {
        const std::string input = Mutate(corpus[rng() % corpus.size()], rng);
        Run(input);
        accepted += DrawingFile::Read(input).Ok() ? 1 : 0;
    }
    std::printf("reader_fuzz: %zu corpus inputs and %llu mutations from seed %llu, %llu accepted, no failure\n", corpus.size(), runs, seed,
        accepted);
    return 0;
}
