// The coverage-guided entry: bytes become the same actions the seeded
// fuzzer plays; the first byte picks real input or raw messages. A broken
// invariant aborts, which libFuzzer records as a crash with its input.

#include "tests/fuzz/GestureFuzzer.h"
#include "tests/fuzz/Session.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const fuzz::Mode mode = (data[0] & 1) ? fuzz::Mode::Raw : fuzz::Mode::Real;
    const std::vector<fuzz::Action> actions = fuzz::Decode(data + 1, size - 1, mode);
    fuzz::Options options;
    // Reading every hit bitmap in full is the slowest check; once per input
    // keeps the executions quick.
    options.BitmapEvery = 0;
    const fuzz::Result r = fuzz::Run(actions, options);
    if (!r.Ok) {
        std::fprintf(stderr, "gesture fuzzer: action %zu: %s\n%s", r.FailedAt, r.Failure.c_str(), fuzz::ToText(actions).c_str());
        std::abort();
    }
    return 0;
}
