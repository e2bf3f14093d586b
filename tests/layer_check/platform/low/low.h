#pragma once

// A lower folder that declares what only the higher folder defines: the
// include check must name both.

void Up();
extern int Shared;
void Here();
