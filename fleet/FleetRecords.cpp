/*
 * Turns device outcomes into the records the fleet program writes: the shared field lists, a
 * record's cells in field order, the summary counts, and the JSON, CSV and one-line forms.
 * JobRecord builds a record from a DeviceJob's device and stage, and SummaryOf counts a list of
 * records. RecordsJson reads records.summary as it stands, so the caller must fill it (for example
 * with SummaryOf) before writing.
 */
#include "fleet/FleetRecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "fleet/DeviceJob.h"

const std::vector<std::string>& RecordFields()
{
    // Built once, on the first call; this order is the column order and must match the cells
    // RecordCells returns.
    static const std::vector<std::string> fields{
        FleetField::DevName, FleetField::IPAddr, FleetField::MacAddr,
        FleetField::Result,  FleetField::Reason, FleetField::Tries,
        FleetField::File,    FleetField::Bytes,  FleetField::Seconds,
    };
    return fields;
}

const std::vector<std::string>& NumberFields()
{
    static const std::vector<std::string> fields{FleetField::Tries, FleetField::Bytes,
                                                 FleetField::Seconds};
    return fields;
}

std::vector<std::string> RecordCells(const FleetRecord& record)
{
    // Seconds to the millisecond, with a point whatever the locale.
    const std::string seconds = QString::number(record.seconds, 'f', 3).toStdString();
    // Same order as RecordFields(); tries and bytes become decimal text, and the doubtful flag is
    // not a cell.
    return {record.devName, record.ipAddr,   record.macAddr,
            record.result,  record.reason,   std::to_string(record.tries),
            record.file,    std::to_string(record.bytes), seconds};
}

FleetSummary SummaryOf(const std::vector<FleetRecord>& records)
{
    FleetSummary summary;
    for (const FleetRecord& record : records) {
        ++summary.devices;
        const std::string& result = record.result;
        // A result matching none of these, such as doubtful, still counts among the devices but in
        // no outcome.
        if (result == FleetResult::Done || result == FleetResult::Unchanged ||
            result == FleetResult::Answered)
            ++summary.succeeded;
        else if (result == FleetResult::Failed)
            ++summary.failed;
        else if (result == FleetResult::Stopped)
            ++summary.stopped;
        else if (result == FleetResult::NotStarted)
            ++summary.notStarted;
        // A done record flagged doubtful counts as both succeeded and doubtful, so the outcome
        // counts can add up to more than the devices.
        if (record.doubtful || result == FleetResult::Doubtful)
            ++summary.doubtful;
    }
    return summary;
}

std::string RecordsJson(const FleetRecords& records)
{
    const FleetSummary& s = records.summary;
    QJsonObject summary;
    // The size_t counts are cast because QJsonValue takes a qint64.
    summary.insert("devices", static_cast<qint64>(s.devices));
    summary.insert("succeeded", static_cast<qint64>(s.succeeded));
    summary.insert("failed", static_cast<qint64>(s.failed));
    summary.insert("stopped", static_cast<qint64>(s.stopped));
    summary.insert("not_started", static_cast<qint64>(s.notStarted));
    summary.insert("doubtful", static_cast<qint64>(s.doubtful));
    QJsonObject document;
    document.insert("format", RecordsFormat);
    document.insert("command", QString::fromStdString(records.command));
    document.insert("devices", SheetJsonRows(records.sheet));
    document.insert("summary", summary);
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

std::string RecordsCsv(const FleetRecords& records)
{
    // CSV carries only the rows, without the format or the summary.
    return SheetCsv(records.sheet);
}

std::string SummaryLine(const std::string& command, const FleetSummary& summary)
{
    std::string line = command + ": " + std::to_string(summary.devices) + " devices, " +
                       std::to_string(summary.succeeded) + " succeeded, " +
                       std::to_string(summary.failed) + " failed";
    // Stopped, not started and doubtful appear only when nonzero; devices, succeeded and failed
    // always appear, even as 0.
    if (summary.stopped)
        line += ", " + std::to_string(summary.stopped) + " stopped";
    if (summary.notStarted)
        line += ", " + std::to_string(summary.notStarted) + " not started";
    if (summary.doubtful)
        line += ", " + std::to_string(summary.doubtful) + " doubtful";
    return line;
}

FleetRecord JobRecord(DeviceJob& job, const std::string& file)
{
    FleetRecord record;
    const DeviceRecord& device = job.Device();
    record.devName = device.DevName;
    record.ipAddr = device.IPAddr;
    record.macAddr = device.MacAddr;
    // Any stage other than these three becomes stopped, and only a failed job carries its reason.
    switch (job.CurrentStage()) {
    case DeviceJob::Stage::Done: record.result = FleetResult::Done; break;
    case DeviceJob::Stage::Failed:
        record.result = FleetResult::Failed;
        record.reason = job.Reason();
        break;
    case DeviceJob::Stage::Waiting: record.result = FleetResult::NotStarted; break;
    default: record.result = FleetResult::Stopped; break;
    }
    record.tries = job.Tries();
    record.file = file;
    record.bytes = job.Bytes();
    record.seconds = job.Seconds();
    return record;
}
