#pragma once
// List boxes of the main window, over the platform's list box.  CHListBox
// splits added text at line breaks into rows and widens its horizontal
// extent to the widest row; Log adds a level threshold and can select each
// row it adds.  Both are used on the window's thread only.

#include <string>

class ListBox;

class CHListBox {
public:
    virtual ~CHListBox() = default;

    // Binds the list to the platform's list box (not owned).
    void Attach(ListBox* box);

    // Adds each line of `text` as a row; returns the index of the last row
    // added, or -1.  `text` is split in place.
    int AddString(std::string& text);
    void ResetContent();
    void UpdateWidth(const std::string& text);

    int GetCount() const;
    int GetCurSel() const;
    void SetCurSel(int row);
    int HorizontalExtent() const { return horizontalExtent_; }

protected:
    ListBox* box_ = nullptr;
    int horizontalExtent_ = 0;
};

class Log : public CHListBox {
public:
    static constexpr unsigned MaxLevel = 10;
    static constexpr size_t EntrySize = 256;  // formatting buffer, terminator included

    void SetLevel(unsigned level, bool selectLast);
    // Formats an entry into 256 bytes (longer entries are cut to 255
    // characters) and adds it when `level` reaches the threshold.  Returns
    // the number of characters added, 0 when below the threshold.
    int Write(unsigned level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    unsigned Level() const { return level_; }
    bool SelectsLast() const { return selectLast_; }

private:
    unsigned level_ = 1;
    bool selectLast_ = false;
};
