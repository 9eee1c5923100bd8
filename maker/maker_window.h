#pragma once
// The maker's window, "Make a jigsaw puzzle": a picture (chosen, dropped or given) cut
// into a puzzle in the puzzles folder and started, and the list of the puzzles there.
// The reading and the making run on a thread of their own, so the window never freezes.

#include <string>

#include "making/make_puzzle.h"

// Makes a QApplication, shows the window and runs until it closes; the exit status.
// picture may be empty: the window then opens on the puzzles folder's list if it holds
// any, else asks for a picture. preset gives the making's first settings.
int RunMakerWindow(int argc, char** argv, const std::string& picture, const MakeOptions& preset);

// Shows a new window (it deletes itself when closed) in the running application.
void ShowMakerWindow(const std::string& picture, const MakeOptions& preset);

// The file dialog's filter of the pictures the maker reads.
std::string PictureNameFilter();
