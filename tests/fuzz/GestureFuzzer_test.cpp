// Action lists that once broke an invariant (or come close to the edges the
// fuzzer is there for), replayed on a fresh main form with every check on.

#include "platform/testing.h"
#include "tests/fuzz/GestureFuzzer.h"

#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Case {
    const char* Name;
    const char* Actions;
};

const Case Cases[] = {
    // The Delete button pressed from the keyboard while a point window is
    // dragged: the drag ends and no other curve moves.
    { "DeleteByKeyDuringPointDrag", "c 1 0 0 0 0; c 1 0 0 0 0; p 0 0 0 7 0; m 0 0 3 12345 0; c 4 1 0 0 0; m 0 0 3 999 0; r 0 0 3 999 0;" },
    // Stale handles of deleted curves sent straight to the hook, pressed
    // and dragged with coordinates at the ends of the int range.
    { "StaleHandlesAndExtremeCoordinates",
        "c 2 0 0 0 0; x 513 2 100 100 1; c 4 0 0 0 0; x 513 4 100 100 1; x 512 4 2147483647 -2147483648 1; x 512 5 -2147483648 2147483647 "
        "1;"
        "x 514 4 0 0 0; x 515 12 5 5 0; x 512 0 -2147483648 -2147483648 0;" },
};

class Regression : public testing::TestWithParam<Case> { };

TEST_P(Regression, Replays)
{
    const fuzz::Result r = fuzz::Run(fuzz::FromText(GetParam().Actions));
    EXPECT_TRUE(r.Ok) << "action " << r.FailedAt << ": " << r.Failure;
}

INSTANTIATE_TEST_SUITE_P(
    GestureFuzzer, Regression, testing::ValuesIn(Cases), [](const auto& info) { return std::string(info.param.Name); });

// Seeds that once reached two faults in drawing and coordinates: raw seed 0
// stretched a curve until one redraw took minutes, raw seed 1 dragged a
// point past the 32-bit range and its box wrapped.
struct Seeded {
    const char* Name;
    fuzz::Mode Mode;
    uint64_t Seed;
    size_t Actions;
};

const Seeded KnownFaults[] = {
    { "RunawayStretch", fuzz::Mode::Raw, 0, 300 },
    { "CoordinatesPastTheRange", fuzz::Mode::Raw, 1, 300 },
};

class KnownFault : public testing::TestWithParam<Seeded> { };

TEST_P(KnownFault, Replays)
{
    const fuzz::Result r = fuzz::Run(fuzz::Generate(GetParam().Seed, GetParam().Mode, GetParam().Actions));
    EXPECT_TRUE(r.Ok) << "action " << r.FailedAt << ": " << r.Failure;
}

INSTANTIATE_TEST_SUITE_P(
    GestureFuzzer, KnownFault, testing::ValuesIn(KnownFaults), [](const auto& info) { return std::string(info.param.Name); });

// The layer's savings and its own windows leave the screen and the hook's
// messages exactly as plain work on Qt widgets does, after every action of
// generated sessions of real input.
TEST(GestureFuzzer, SavingsAndOwnWindowsLeaveTheScreenAsPlainWidgetsDo)
{
    fuzz::Options options;
    options.RecordScreens = true;
    options.RecordMessages = true;
    struct Way {
        const char* Name;
        bool Saving;
        platform::WindowBackEnd Windows;
    };
    const Way ways[] = {
        { "savings on widgets", true, platform::WindowBackEnd::QtWidgets },
        { "own windows without savings", false, platform::WindowBackEnd::Composited },
        { "own windows with savings", true, platform::WindowBackEnd::Composited },
    };
    for (uint64_t seed : { 0u, 1u, 2u, 3u }) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto list = fuzz::Generate(seed, fuzz::Mode::Real, 120);
        auto run = [&](bool saving, platform::WindowBackEnd windows, const fuzz::Options& with) {
            platform::SetOptimisations(saving);
            platform::SetWindowBackEnd(windows);
            fuzz::Result r = fuzz::Run(list, with);
            platform::SetOptimisations(true);
            platform::SetWindowBackEnd(platform::WindowBackEnd::Composited);
            return r;
        };
        const fuzz::Result plain = run(false, platform::WindowBackEnd::QtWidgets, options);
        ASSERT_TRUE(plain.Ok) << plain.Failure;
        fuzz::Options matching = options;
        matching.RecordScreens = false;
        matching.MatchScreens = &plain.Screens;
        for (const Way& way : ways) {
            SCOPED_TRACE(way.Name);
            const fuzz::Result other = run(way.Saving, way.Windows, matching);
            ASSERT_TRUE(other.Ok) << other.Failure;
            const auto diverge = std::mismatch(plain.Hooked.begin(), plain.Hooked.end(), other.Hooked.begin(), other.Hooked.end());
            ASSERT_TRUE(diverge.first == plain.Hooked.end() && diverge.second == other.Hooked.end())
                << "the hook's messages part at message " << (diverge.first - plain.Hooked.begin()) << ": "
                << (diverge.first == plain.Hooked.end() ? "none" : *diverge.first) << " on widgets, "
                << (diverge.second == other.Hooked.end() ? "none" : *diverge.second) << " here";
            ASSERT_EQ(plain.Screens.size(), other.Actions);
            const size_t i = other.ScreensMatched;
            ASSERT_EQ(i, other.Actions) << "the screens differ after action " << i << ": " << fuzz::ToText({ list[i] });
        }
    }
}

// The text form of an action list survives a round trip.
TEST(GestureFuzzer, ActionListsReadBackAsWritten)
{
    for (const fuzz::Mode mode : { fuzz::Mode::Real, fuzz::Mode::Raw }) {
        const auto list = fuzz::Generate(7, mode, 300);
        EXPECT_EQ(fuzz::FromText(fuzz::ToText(list)), list);
    }
}

} // namespace
