#pragma once
// The signals that end a desktop program: SIGTERM (a kill, the session's end), SIGHUP (the
// terminal gone) and SIGINT (Ctrl+C). Their handler only writes the signal's number to a
// pipe; the UI thread reads it there and does the work. Plain C++ over the toolkit.

// Catches the three signals from now on; quit runs on the UI thread for each one caught.
// Needs a QApplication. False, with the signals as they were, when no pipe can be made.
bool WatchQuitSignals(void (*quit)(int signal));
// The signals' default actions back, the pipe closed.
void StopWatchingQuitSignals();
