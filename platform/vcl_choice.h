#pragma once

// A question whose answers are named by their own buttons, for choices that
// Yes, No and Cancel would only blur ("Overwrite", "Save As…", "Cancel").

#include <functional>
#include <string>
#include <vector>

// Shows text with one button for each answer, the first the default, and
// returns the index of the one pressed; Escape, closing the box, or a
// screen on which nobody can answer gives cancel.
int AskChoice(const std::string& text, const std::string& caption, const std::vector<std::string>& answers, int cancel);
