#pragma once
// A Reporter for tests: records every report in the order it was made, with
// all its arguments, and answers message boxes from a script (IdOk when the
// script has nothing for that kind of box).  Safe to use from the scan
// thread and the window's thread at once.  A test may also run an action
// while each box is "open", as a real box's nested event loop lets the
// program's notifications arrive before the box is answered.

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/Reporter.h"

struct ReportCall {
    enum class Kind {
        StatusText,
        ResultText,
        AskOperator,
        ShowError,
        ShowSocketError,
        ShowDialogError,
        StLoLog,
    };

    Kind kind = Kind::StatusText;
    std::string tag;
    std::string text;
    std::string caption;
    unsigned flags = 0;       // AskOperator, ShowDialogError
    int code = 0;             // ShowSocketError
    Dialog* owner = nullptr;  // ShowDialogError

    bool operator==(const ReportCall&) const = default;

    static ReportCall Make(Kind kind, std::string tag, std::string text,
                           std::string caption = {}, unsigned flags = 0, int code = 0,
                           Dialog* owner = nullptr)
    {
        ReportCall call;
        call.kind = kind;
        call.tag = std::move(tag);
        call.text = std::move(text);
        call.caption = std::move(caption);
        call.flags = flags;
        call.code = code;
        call.owner = owner;
        return call;
    }
    static ReportCall Status(std::string tag, std::string text)
    {
        return Make(Kind::StatusText, std::move(tag), std::move(text));
    }
    static ReportCall Result(std::string tag, std::string text)
    {
        return Make(Kind::ResultText, std::move(tag), std::move(text));
    }
    static ReportCall Ask(std::string tag, std::string text, std::string caption, unsigned flags)
    {
        return Make(Kind::AskOperator, std::move(tag), std::move(text), std::move(caption), flags);
    }
    static ReportCall Error(std::string tag, std::string text, std::string caption)
    {
        return Make(Kind::ShowError, std::move(tag), std::move(text), std::move(caption));
    }
    static ReportCall SocketError(std::string tag, std::string text, std::string caption, int code)
    {
        return Make(Kind::ShowSocketError, std::move(tag), std::move(text), std::move(caption), 0,
                    code);
    }
    static ReportCall DialogError(Dialog* owner, std::string tag, std::string text,
                                  std::string caption, unsigned flags)
    {
        return Make(Kind::ShowDialogError, std::move(tag), std::move(text), std::move(caption),
                    flags, 0, owner);
    }
    static ReportCall Log(std::string text) { return Make(Kind::StLoLog, {}, std::move(text)); }
};

inline const char* KindName(ReportCall::Kind kind)
{
    switch (kind) {
    case ReportCall::Kind::StatusText: return "SetStatusText";
    case ReportCall::Kind::ResultText: return "SetResultText";
    case ReportCall::Kind::AskOperator: return "AskOperator";
    case ReportCall::Kind::ShowError: return "ShowError";
    case ReportCall::Kind::ShowSocketError: return "ShowSocketError";
    case ReportCall::Kind::ShowDialogError: return "ShowDialogError";
    case ReportCall::Kind::StLoLog: return "StLoLog";
    }
    return "?";
}

// So that a failed expectation shows the calls readably.
inline std::ostream& operator<<(std::ostream& out, const ReportCall& call)
{
    out << KindName(call.kind) << "(\"" << call.tag << "\", \"" << call.text << "\"";
    if (!call.caption.empty())
        out << ", \"" << call.caption << "\"";
    if (call.flags != 0)
        out << ", flags " << call.flags;
    if (call.code != 0)
        out << ", code " << call.code;
    if (call.owner != nullptr)
        out << ", owner " << static_cast<const void*>(call.owner);
    return out << ")";
}

class RecordingReporter : public Reporter {
public:
    using Kind = ReportCall::Kind;

    void SetStatusText(const std::string& tag, const std::string& text) override
    {
        Record(ReportCall::Status(tag, text));
    }
    void SetResultText(const std::string& tag, const std::string& text) override
    {
        Record(ReportCall::Result(tag, text));
    }
    int AskOperator(const std::string& tag, const std::string& text, const std::string& caption,
                    unsigned flags) override
    {
        return RecordBox(ReportCall::Ask(tag, text, caption, flags));
    }
    int ShowError(const std::string& tag, const std::string& text,
                  const std::string& caption) override
    {
        return RecordBox(ReportCall::Error(tag, text, caption));
    }
    int ShowSocketError(const std::string& tag, const std::string& text,
                        const std::string& caption, int code) override
    {
        return RecordBox(ReportCall::SocketError(tag, text, caption, code));
    }
    int ShowDialogError(Dialog* owner, const std::string& tag, const std::string& text,
                        const std::string& caption, unsigned flags) override
    {
        return RecordBox(ReportCall::DialogError(owner, tag, text, caption, flags));
    }
    void StLoLog(const std::string& text) override { Record(ReportCall::Log(text)); }

    // The next box of this kind returns answer; boxes of a kind are answered
    // in the order their answers were scripted, then with IdOk.
    void ScriptAnswer(Kind kind, int answer)
    {
        std::lock_guard lock(mutex_);
        answers_[kind].push_back(answer);
    }
    void ScriptAnswer(int answer) { ScriptAnswer(Kind::AskOperator, answer); }

    // Every call so far, in order.
    std::vector<ReportCall> Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls of one kind, in order.
    std::vector<ReportCall> Calls(Kind kind) const
    {
        std::vector<ReportCall> selected;
        for (const ReportCall& call : Calls())
            if (call.kind == kind)
                selected.push_back(call);
        return selected;
    }
    // The texts of the calls of one kind, in order.
    std::vector<std::string> Texts(Kind kind) const
    {
        std::vector<std::string> texts;
        for (const ReportCall& call : Calls(kind))
            texts.push_back(call.text);
        return texts;
    }
    std::vector<std::string> StatusTexts() const { return Texts(Kind::StatusText); }
    std::vector<std::string> ResultTexts() const { return Texts(Kind::ResultText); }
    // The latest status-area text, or empty when there was none.
    std::string LastStatusText() const
    {
        const std::vector<std::string> texts = StatusTexts();
        return texts.empty() ? std::string() : texts.back();
    }
    std::string LastResultText() const
    {
        const std::vector<std::string> texts = ResultTexts();
        return texts.empty() ? std::string() : texts.back();
    }
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    std::size_t Count(Kind kind) const { return Calls(kind).size(); }

    // Runs action inside every later box, before the box is answered; the
    // action sees the box as the latest call.  An action that makes a box
    // itself runs again inside that one, so it should stop by itself.
    void WhileBoxOpen(std::function<void()> action)
    {
        std::lock_guard lock(mutex_);
        whileBoxOpen_ = std::move(action);
    }
    // How many boxes are open now, and the most that were open at once.
    int BoxesOpen() const
    {
        std::lock_guard lock(mutex_);
        return boxesOpen_;
    }
    int MostBoxesOpenAtOnce() const
    {
        std::lock_guard lock(mutex_);
        return mostBoxesOpen_;
    }

    // Forgets the calls made so far; scripted answers stay.
    void Clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    void Record(ReportCall call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    int RecordBox(ReportCall call)
    {
        const Kind kind = call.kind;
        std::function<void()> whileOpen;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
            ++boxesOpen_;
            mostBoxesOpen_ = std::max(mostBoxesOpen_, boxesOpen_);
            whileOpen = whileBoxOpen_;
        }
        if (whileOpen)
            whileOpen();
        std::lock_guard lock(mutex_);
        --boxesOpen_;
        std::deque<int>& script = answers_[kind];
        if (script.empty())
            return Mb::IdOk;
        const int answer = script.front();
        script.pop_front();
        return answer;
    }

    mutable std::mutex mutex_;
    std::vector<ReportCall> calls_;
    std::map<Kind, std::deque<int>> answers_;
    std::function<void()> whileBoxOpen_;
    int boxesOpen_ = 0;
    int mostBoxesOpen_ = 0;
};
