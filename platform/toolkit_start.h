#pragma once
// The toolkit's start: without a usable display Qt ends the process with an abort after
// its own messages. Between these two calls its messages are held; a fatal one says in
// one line that there is no display and ends the process with status 1.

// Call just before the QApplication is made.
void HoldToolkitStartMessages();
// Call just after: the messages held go out as they would have, and the toolkit's own
// message handling is back.
void ReleaseToolkitStartMessages();
