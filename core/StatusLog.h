#pragma once
// The status log ".\OVDs.Log": one time-stamped line per report, written in
// binary mode beside the program.  The file is created anew by the first
// report of a run and again whenever it has reached 1,000,000 bytes, private
// to its owner (mode 0600).  Lines from the window's thread and the scan
// thread never interleave.

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "platform/System.h"

class StatusLog {
public:
    static constexpr long RestartSize = 1000000;
    static constexpr size_t MaxLineLength = 1021;  // date, time and report

    // What a write leads to, for the caller's display.
    struct Outcome {
        enum Kind { Written, CreateFailed, WriteFailed } kind = Written;
        // The size in bytes after the line, when the file stays open below
        // the restart size; -1 otherwise.
        long size = -1;
    };

    explicit StatusLog(std::string path = "OVDs.Log");
    ~StatusLog();
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;

    // Appends one line: date and time, the text (cut to fit), a line feed.
    Outcome Write(const std::string& text);
    // The line as it is written for the given time and text.
    static std::string FormatLine(const LocalTime& time, const std::string& text);
    bool IsOpen() const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
};
