/*
 * Appends time-stamped lines, with one mutex serialising writers. The file is opened lazily by
 * Write. After a failed write, or once the size reaches RestartSize, it is closed, and the next
 * Write creates it afresh.
 */
#include "core/StatusLog.h"

#include <cstdio>

#include "platform/PrivateFile.h"

StatusLog::StatusLog(std::string path) : path_(std::move(path)) {}

StatusLog::~StatusLog()
{
    if (file_)
        std::fclose(file_);
}

bool StatusLog::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ != nullptr;
}

std::string StatusLog::FormatLine(const LocalTime& t, const std::string& text)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02u/%02u/%02u %02u:%02u:%02u ", unsigned(t.year),
                  unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
                  unsigned(t.second));
    std::string line = stamp;
    // The text is cut so that stamp plus text stay within MaxLineLength before the line feed.
    if (line.size() < MaxLineLength)
        line += text.substr(0, MaxLineLength - line.size());
    line += '\n';
    return line;
}

StatusLog::Outcome StatusLog::Write(const std::string& text)
{
    // The clock is read before taking the lock.
    const LocalTime now = GetLocalTime();
    std::lock_guard<std::mutex> lock(mutex_);

    if (!file_) {
        // A null file_ means this write creates the file.
        file_ = CreatePrivateFile(path_);
        if (!file_)
            return {Outcome::CreateFailed, -1};
    }

    const std::string line = FormatLine(now, text);
    const size_t written = std::fwrite(line.data(), 1, line.size(), file_);
    // Every line reaches the disk at once: Exit ends the process without
    // closing anything, and a crash must not take the last lines with it.
    if (written < line.size() || std::fflush(file_) != 0) {
        // Closing leaves file_ null, so the next Write retries with a new file.
        std::fclose(file_);
        file_ = nullptr;
        return {Outcome::WriteFailed, -1};
    }

    const long position = std::ftell(file_);
    // An ftell failure is handled like reaching the restart size.
    if (position >= 0 && position < RestartSize)
        return {Outcome::Written, position};

    std::fclose(file_);
    file_ = nullptr;
    return {Outcome::Written, -1};
}
