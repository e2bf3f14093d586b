#pragma once

// The application set-up that every fuzzer entry shares: the offscreen
// platform, and message boxes recorded (the fuzzer fails on any) instead of
// shown.

namespace fuzz {

void StartApplication();

} // namespace fuzz
