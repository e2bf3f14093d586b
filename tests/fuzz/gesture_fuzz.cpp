// Runs the gesture fuzzer over a range of seeds, or replays a list of
// actions. On a failure it prints the seed, what broke and the shrunk list
// of actions, ready to become a regression case.
//
//   gesture_fuzz [--mode real|raw|both] [--seeds FIRST:COUNT] [--actions N]
//                [--bitmap-every N] [--no-shrink] [--replay FILE]

#include "tests/fuzz/GestureFuzzer.h"
#include "tests/fuzz/Session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Prints the failure, then the list that reproduces it, and returns 1 so that a replay can pass
// the result straight on as its exit status.
int Report(const char* where, const fuzz::Result& r, const std::vector<fuzz::Action>& actions, const fuzz::Options& options, bool shrink)
{
    // The action number counts in the list as it was played, so it need not point into the shrunk
    // list printed below.
    std::printf("FAILED %s at action %zu: %s\n", where, r.FailedAt, r.Failure.c_str());
    const std::vector<fuzz::Action> shrunk = shrink ? fuzz::Shrink(actions, options) : actions;
    std::printf("%zu actions%s:\n%s", shrunk.size(), shrink ? " after shrinking" : "", fuzz::ToText(shrunk).c_str());
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before any Run, which needs a running application.
    fuzz::StartApplication();
    fuzz::Options options;
    std::string mode = "both", replay;
    unsigned long long first = 0, count = 20;
    size_t actions = 200;
    bool shrink = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the option's value and moves i past it, so the loop doesn't read the value as an
        // option. After the last argument it gives an empty string, which the number options turn
        // into 0.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--mode")
            mode = next();
        else if (arg == "--seeds") {
            const std::string s = next();
            const size_t colon = s.find(':');
            first = std::strtoull(s.c_str(), nullptr, 10);
            // "5:10" gives seeds 5 to 14; a bare "5" runs that seed alone.
            count = colon == std::string::npos ? 1 : std::strtoull(s.c_str() + colon + 1, nullptr, 10);
        } else if (arg == "--actions")
            actions = std::strtoul(next().c_str(), nullptr, 10);
        else if (arg == "--bitmap-every")
            options.BitmapEvery = std::atoi(next().c_str());
        else if (arg == "--no-shrink")
            shrink = false;
        else if (arg == "--replay")
            replay = next();
        else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    // A replay plays its one list and returns, so the mode, seeds and action count have no effect
    // on it.
    if (!replay.empty()) {
        std::ifstream in(replay);
        std::stringstream text;
        text << in.rdbuf();
        const std::vector<fuzz::Action> list = fuzz::FromText(text.str());
        const fuzz::Result r = fuzz::Run(list, options);
        if (!r.Ok)
            return Report(replay.c_str(), r, list, options, shrink);
        std::printf("replayed %zu actions, %zu messages: ok\n", r.Actions, r.Messages);
        return 0;
    }
    // The steady clock keeps the time right if the system clock is set meanwhile; time spent
    // shrinking counts too.
    const auto start = std::chrono::steady_clock::now();
    size_t total = 0, messages = 0;
    int failures = 0;
    for (const fuzz::Mode m : { fuzz::Mode::Real, fuzz::Mode::Raw }) {
        if (mode != "both" && mode != (m == fuzz::Mode::Real ? "real" : "raw"))
            continue;
        for (unsigned long long seed = first; seed < first + count; ++seed) {
            const std::vector<fuzz::Action> list = fuzz::Generate(seed, m, actions);
            const fuzz::Result r = fuzz::Run(list, options);
            total += r.Actions;
            messages += r.Messages;
            if (!r.Ok) {
                // The longest text, with a 20-digit seed, takes 32 characters and the terminator.
                char where[64];
                std::snprintf(where, sizeof where, "seed %llu (%s)", seed, m == fuzz::Mode::Real ? "real" : "raw");
                // The returned 1 is dropped here: the failure is counted and the next seed still
                // runs.
                Report(where, r, list, options, shrink);
                ++failures;
            }
            // Counts seeds within this mode: starting from 100, the first progress line follows
            // seed 149. The totals it prints run on across both modes.
            if ((seed - first + 1) % 50 == 0) {
                std::printf("... %s seeds %llu..%llu: %zu actions so far, %d failing\n", m == fuzz::Mode::Real ? "real" : "raw", first,
                    seed, total, failures);
                std::fflush(stdout);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu actions, %zu hook messages, seeds %llu..%llu, mode %s: %d failing, %.1f s\n", total, messages, first,
        first + count - 1, mode.c_str(), failures, seconds);
    // The exit status is 1 however many lists failed; 2 is kept for an unknown argument.
    return failures ? 1 : 0;
}
