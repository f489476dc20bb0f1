/*
 * Stands in for a window's reports in a program that has none. Every report becomes a line passed
 * to Echo. AskOperator, which every error method ends in, keeps its text as the last box and
 * answers OK. LastBox and Forget let a caller read that box after a step and clear it before the
 * next. mutex_ guards both lastBox_ and the writes to the echo stream.
 */
#include "fleet/FleetReporter.h"

#include "fleet/TerminalText.h"

void FleetReporter::SetStatusText(const std::string& tag, const std::string& text)
{
    Echo(tag + text);
}

void FleetReporter::SetResultText(const std::string& tag, const std::string& text)
{
    Echo(tag + text);
}

int FleetReporter::AskOperator(const std::string& tag, const std::string& text,
                               const std::string& caption, unsigned)
{
    // The caption is only shown and the flags are not read: the answer is always IdOk.
    Echo(tag + text + " [" + caption + "]");
    KeepBox(text);
    return Mb::IdOk;
}

int FleetReporter::ShowError(const std::string& tag, const std::string& text,
                             const std::string& caption)
{
    return AskOperator(tag, text, caption, Mb::IconError);
}

int FleetReporter::ShowSocketError(const std::string& tag, const std::string& text,
                                   const std::string& caption, int code)
{
    // The code gets a line of its own; AskOperator then echoes the text a second time, with its
    // caption.
    Echo(tag + text + " (" + std::to_string(code) + ")");
    return AskOperator(tag, text, caption, Mb::IconError);
}

int FleetReporter::ShowDialogError(Dialog*, const std::string& tag, const std::string& text,
                                   const std::string& caption, unsigned flags)
{
    return AskOperator(tag, text, caption, flags);
}

void FleetReporter::StLoLog(const std::string& text)
{
    Echo(text);
}

std::string FleetReporter::LastBox() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastBox_;
}

void FleetReporter::Forget()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastBox_.clear();
}

void FleetReporter::Echo(const std::string& line)
{
    // With no stream nothing is written. A reporter with an empty prefix passes only lines that
    // begin with OwnLinePrefix.
    if (!echo_ || (prefix_.empty() && line.rfind(OwnLinePrefix, 0) != 0))
        return;
    // The line is built before the lock is taken, so only the write itself is held under it.
    const std::string shown = prefix_ + Printable(line) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs(shown.c_str(), echo_);
}

void FleetReporter::KeepBox(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastBox_ = text;
}
