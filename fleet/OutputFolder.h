#pragma once
// The folder get-log saves the devices' logs in.  It must be the user's own
// and closed to everybody else: in a folder others can write to, or one
// reached through a link, someone else could put a link or a file where a
// log is about to land.  A missing folder is made, open to its owner alone.

#include <string>
#include <sys/types.h>

// Makes the folder when it is missing (it and every missing folder above
// it with mode 0700), then checks it: "" when the
// logs may go there, otherwise why not.  user is the user the program runs
// as (its effective user id).
std::string PrepareOutputFolder(const std::string& folder, uid_t user);
