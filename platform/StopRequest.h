#pragma once
// A request to stop a terminal program (Ctrl-C, TERM, or HUP when its
// terminal goes away): caught
// once the handler is installed, and looked at by the program's loop, which
// then ends its work cleanly instead of being killed in the middle.

// Catches SIGINT, SIGTERM and SIGHUP from now on.
void CatchStopRequests();
// True once any of them has come.
bool StopRequested();
