#pragma once
// The monitor's reports as the HEX reader makes them, recorded for tests
// and benchmarks of the reader on its own: every status text with its tag,
// and every box.

#include <string>
#include <vector>

#include "monitor/MonitorReports.h"

class RecordingMonitorReports : public MonitorReports {
public:
    struct Report {
        std::string tag;
        std::string text;
        bool operator==(const Report&) const = default;
    };

    void SetMonitorStatus(const std::string& tag, const std::string& text) override
    {
        reports_.push_back({tag, text});
    }
    int MonitorMessageBox(const std::string& tag, const std::string& text, const std::string&,
                          unsigned) override
    {
        boxes_.push_back({tag, text});
        return 1;
    }

    const std::vector<Report>& Reports() const { return reports_; }
    const std::vector<Report>& Boxes() const { return boxes_; }
    void ClearReports() { reports_.clear(); }

private:
    std::vector<Report> reports_;
    std::vector<Report> boxes_;
};
