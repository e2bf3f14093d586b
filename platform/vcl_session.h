#pragma once

// The ways a session ends besides closing its window, and what keeps the
// work through them: termination signals, a lost display, a timer for
// periodic copies, running out of memory, and questions with buttons of
// their own.

#include <functional>
#include <string>
#include <vector>

// Exit statuses besides 0 (the window was closed) and 2 (a wrong command
// line, or no display).
// A start that failed with an error.
constexpr int ExitStartFailed = 1;
// The display's connection broke while the program ran.
constexpr int ExitDisplayLost = 3;
// A termination signal N (SIGHUP, SIGINT, SIGTERM) ends it with 128 + N.
constexpr int ExitSignalBase = 128;

// Calls Keep once, on the main thread, when SIGTERM, SIGHUP or SIGINT
// arrives or the display connection breaks, then ends the process with
// the status above. Keep returns where it kept the work, or an empty
// string and, when the work could not be kept, where and why in Problem;
// either is said on standard error. The signal handler itself only notes
// the signal and writes a byte to a pipe. Further signals neither cut Keep
// short nor change the status: they are ignored, unless the first has not
// reached the event loop within 5 seconds (the program is stuck), when a
// further one ends the process at once. An empty Keep stops watching the
// display (the session ended normally); signals then end the process with
// their status straight away.
void KeepWorkOnEnd(std::function<std::string(std::string& Problem)> Keep);

// Calls Tick on the main thread every Milliseconds while the message loop
// runs; 0 stops it.
void RepeatEvery(unsigned Milliseconds, std::function<void()> Tick);

// Memory set aside at start so that a report of running out of it can
// still be shown: ReportOutOfMemory frees it, shows the text (which must be
// a literal: it is not copied), and takes it back when it can. Nothing it
// does throws.
void ReserveMemoryForReports();
void ReportOutOfMemory(const char* Text) noexcept;

// A question with its own button captions, the first the default and the
// last the one Escape and the window's close button choose. Returns the
// index of the button chosen. Tests that answer message boxes through
// MessageBoxHook see it as a Yes/No/Cancel question, whose
// answers stand for the first, second and last button. Without a screen
// to ask on, the text goes to standard error and the last button is
// chosen.
int ChooseButton(const std::string& Text, const std::string& Caption, const std::vector<std::string>& Buttons);
