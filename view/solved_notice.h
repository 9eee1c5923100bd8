#pragma once
// The notice over the board that the puzzle is solved and how long it took. It is a
// child of the board area, not a modal box: play goes on under it, and it goes away at
// the next click or key. Everything here runs on the UI thread.

#include <cstdint>
#include <string>

// "Solved in 12:34": minutes and seconds, with hours in front from the first hour on.
std::string SolvedNoticeText(uint32_t playMs);

// Installs the board's solved listener (SetSolvedListener), which posts ShowSolvedNotice
// to the UI thread; UninstallSolvedNotice takes it away and hides the notice.
void InstallSolvedNotice();
void UninstallSolvedNotice();

// Shows the notice for playMs at the top of the board area, over everything in it.
void ShowSolvedNotice(uint32_t playMs);
void HideSolvedNotice();
