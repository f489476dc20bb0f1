#pragma once
// A person's request to stop a terminal program (Ctrl-C, or TERM): caught
// once the handler is installed, and looked at by the program's loop, which
// then ends its work cleanly instead of being killed in the middle.

// Catches SIGINT and SIGTERM from now on.
void CatchStopRequests();
// True once either signal has come.
bool StopRequested();
