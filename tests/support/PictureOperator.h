#pragma once
// The operator of the picture tools: it answers boxes as the scripted
// operator does, and keeps a picture of the boxes it was asked to picture:
// a message box by its caption, the next open or save file box as the real
// operator would have shown it.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/gui/Snapshot.h"
#include "support/ScriptedOperator.h"

class PictureOperator : public ScriptedOperator {
public:
    explicit PictureOperator(std::string out) : out_(std::move(out)) {}

    // Pictures the next message box with this caption as OUT/file.
    void PictureBox(const std::string& caption, const std::string& file) { boxes_[caption] = file; }
    void PictureNextFileBox(const std::string& file) { nextFileBox_ = file; }
    bool Pictured(const std::string& file) const { return pictured_.count(file) != 0; }

    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags) override;
    std::optional<std::string> OpenFileBox(Dialog* owner, const std::string& title,
                                           const std::string& filter,
                                           const std::string& initialName) override;
    std::optional<std::string> SaveFileBox(Dialog* owner, const std::string& title,
                                           const std::string& filter,
                                           const std::string& initialName) override;

private:
    void PictureFileBox(FileBoxKind kind, const std::string& title, const std::string& filter,
                        const std::string& initialName);

    std::string out_;
    std::map<std::string, std::string> boxes_;
    std::string nextFileBox_;
    std::set<std::string> pictured_;
};
