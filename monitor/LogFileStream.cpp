/*
 * Writes a log block by block to a file from CreatePrivateFile, counting the bytes written, spots
 * the end marker in a block, and builds the message shown once the log is saved.
 */
#include "monitor/LogFileStream.h"

#include <cstring>
#include <string_view>

#include "core/TextRoutines.h"
#include "platform/PrivateFile.h"

bool LogFileStream::Create(const std::string& path)
{
    Close();
    file_ = CreatePrivateFile(path);
    size_ = 0;
    return file_ != nullptr;
}

bool LogFileStream::Append(const char* data, std::size_t n)
{
    if (!file_)
        return false;
    std::size_t written = std::fwrite(data, 1, n, file_);
    // size_ counts what fwrite took even when the write fell short.
    size_ += static_cast<long>(written);
    // Flushed at every block, so a full disk shows here and not at the close.
    return written == n && std::fflush(file_) == 0;
}

bool LogFileStream::Close()
{
    if (!file_)
        return true;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

bool LogFileStream::HoldsEndMarker(const char* block, std::size_t n)
{
    // Looks only up to the first zero byte within n.
    std::string_view text(block, strnlen(block, n));
    return text.find(EndMarker) != std::string_view::npos;
}

std::string LogFileStream::SavedText(const std::string& path, long size)
{
    std::string shown = path;
    BlankControlChars(shown);
    return "Saved Log File To =" + shown + ",=" + std::to_string(size) + ", CLOSED!";
}
