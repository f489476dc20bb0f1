#pragma once
// A list box without a window: its rows, its selection and its extent are
// kept in memory, for a program without a display.  A row's width is its
// length in characters.  Safe to use from the scan thread and the main
// thread at once.

#include <mutex>
#include <string>
#include <vector>

#include "platform/ListBox.h"

class MemoryListBox : public ListBox {
public:
    int AddRow(const std::string& row) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_.push_back(row);
        return static_cast<int>(rows_.size()) - 1;
    }
    void ResetContent() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_.clear();
        selected_ = -1;
    }
    int GetCount() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(rows_.size());
    }
    int GetCurSel() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return selected_;
    }
    void SetCurSel(int row) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
    }
    int RowWidth(const std::string& text) const override { return static_cast<int>(text.size()); }
    void SetHorizontalExtent(int pixels) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        extent_ = pixels;
    }

    std::vector<std::string> Rows() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return rows_;
    }
    int HorizontalExtent() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return extent_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> rows_;
    int selected_ = -1;
    int extent_ = 0;
};
