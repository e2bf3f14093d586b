#pragma once

// A gesture fuzzer for the whole program: it builds the main form, plays a
// list of actions on it (real window-system input, button commands, resizes,
// or raw messages straight to the editor's hook) and checks the program's
// invariants after every message and every action.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

enum class Mode { Real, Raw };

// One action. The numbers are resolved against the state at the moment the
// action runs (which curve, which window, where), so that any list of
// actions is meaningful and a shrunk list still replays.
struct Action {
    char Op = 'm';
    int A = 0, B = 0, C = 0, D = 0, E = 0;
    friend bool operator==(const Action&, const Action&) = default;
};

std::string ToText(const std::vector<Action>& actions);
std::vector<Action> FromText(const std::string& text);

struct Options {
    // How often (in actions) every hit bitmap is read in full.
    int BitmapEvery = 100;
    // Keeps what the screen shows of the main window after every action.
    bool RecordScreens = false;
    // Compares what the screen shows after every action with the screens
    // another run kept, instead of keeping them: a run then holds no more
    // than one screen at a time.
    const std::vector<std::vector<uint32_t>>* MatchScreens = nullptr;
    // Keeps every input message the hook sees, with its window named by
    // the order in which the session first met it.
    bool RecordMessages = false;
};

struct Result {
    bool Ok = true;
    size_t FailedAt = 0; // index of the action that broke an invariant
    std::string Failure; // what broke
    size_t Actions = 0; // actions run
    size_t Messages = 0; // messages the hook saw
    // The main window's pixels after each action, when asked for.
    std::vector<std::vector<uint32_t>> Screens;
    // How many actions, from the first, left the screen as the run to
    // match showed it.
    size_t ScreensMatched = 0;
    // The input messages, when asked for.
    std::vector<std::string> Hooked;
};

// Actions from a seed, or from bytes (the coverage-guided target).
std::vector<Action> Generate(uint64_t seed, Mode mode, size_t count);
std::vector<Action> Decode(const uint8_t* data, size_t size, Mode mode);

// Plays the actions on a fresh main form, then deletes every curve and
// checks that the layer's counts come back. Needs a running application.
Result Run(const std::vector<Action>& actions, const Options& options = {});

// The smallest list found that still fails with the same kind of failure.
std::vector<Action> Shrink(std::vector<Action> actions, const Options& options);

} // namespace fuzz
