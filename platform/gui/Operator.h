#pragma once
// Everything that waits on a person goes through one operator: message
// boxes, open and save file boxes, folder boxes and modal dialogs.  The program runs with
// the real operator, which shows windows; tests install a scripted one.

#include <optional>
#include <string>

class Dialog;

class Operator {
public:
    virtual ~Operator() = default;

    // A modal message box; returns the button pressed (Mb::IdOk, ...).
    virtual int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                           unsigned flags) = 0;
    // Runs the dialog modally and returns the value it ended with.
    virtual int RunModal(Dialog& dialog) = 0;
    // Open and save file boxes; nothing when the operator cancels.  A save
    // box takes an existing file without asking whether to replace it.
    virtual std::optional<std::string> OpenFileBox(Dialog* owner, const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& initialName) = 0;
    virtual std::optional<std::string> SaveFileBox(Dialog* owner, const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& initialName) = 0;
    // A box that chooses a folder; nothing when the operator cancels.
    virtual std::optional<std::string> FolderBox(Dialog* owner, const std::string& title,
                                                 const std::string& initialFolder) = 0;
};

// The operator in charge; the real one until another is installed.
Operator& TheOperator();
// Installs an operator (nullptr restores the real one).  Not owned.
void InstallOperator(Operator* op);
