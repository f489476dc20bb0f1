/*
 * Turns scan findings and device runs into record sheets, and gives the words a person reads for a
 * job's command and stage. Both record builders start from RecordFields and NumberFields and add
 * their own columns. They then build each row as the RecordCells of a FleetRecord, followed by
 * extra cells in the same order as those added columns, and keep each FleetRecord so SummaryOf can
 * total them. Columns and row cells must grow in step, so a column added in one place needs its
 * cell added in the other. LogPathIn and LogNameFault both rest on MacFileDigits, so they agree on
 * which devices have a log name.
 */
#include "fleet/RunRecords.h"

#include "fleet/DeviceRun.h"
#include "fleet/TerminalText.h"
#include "monitor/StatusFields.h"

const char* TaskCommand(DeviceJob::Task task)
{
    switch (task) {
    case DeviceJob::Task::Status: return "status";
    case DeviceJob::Task::SetTime: return "set-time";
    case DeviceJob::Task::ReBoot: return "reboot";
    case DeviceJob::Task::GetLog: return "get-log";
    case DeviceJob::Task::Firmware: return "firmware";
    }
    // Reached only for a Task value no case names; callers then get an empty text rather than a
    // null pointer.
    return "";
}

const char* TaskDoneWord(DeviceJob::Task task)
{
    switch (task) {
    case DeviceJob::Task::Status: return "answered";
    case DeviceJob::Task::SetTime: return "set";
    case DeviceJob::Task::ReBoot: return "sent";
    case DeviceJob::Task::GetLog: return "saved";
    case DeviceJob::Task::Firmware: return "loaded";
    }
    return "";
}

std::string JobStateText(const DeviceJob& job, std::uint64_t imageBytes,
                         const std::string& expectVersion)
{
    // Most stages have fixed words; streaming, proving, done and failed add the job's counts or
    // texts, each network text passed through Printable.
    switch (job.CurrentStage()) {
    case DeviceJob::Stage::Waiting: return "waiting";
    case DeviceJob::Stage::AskingStatus: return "asking status";
    case DeviceJob::Stage::Commanding: return std::string(TaskCommand(job.JobTask())) + " command";
    case DeviceJob::Stage::Streaming: {
        // A log has no total here, so only the bytes received so far are shown.
        if (job.JobTask() == DeviceJob::Task::GetLog)
            return "receiving log, " + std::to_string(job.StreamedBytes()) + " bytes";
        std::string text = "loading";
        // Without a known image size the percentage is left out, which also keeps the division off
        // zero; 420 streamed of 1000 gives 420 * 100 / 1000 = 42, so "loading 42% (420 of 1000
        // bytes)".
        if (imageBytes > 0) {
            const std::int64_t sent = job.StreamedBytes();
            text += " " + std::to_string(sent * 100 / static_cast<std::int64_t>(imageBytes)) +
                    "% (" + std::to_string(sent) + " of " + std::to_string(imageBytes) + " bytes)";
        }
        return text;
    }
    case DeviceJob::Stage::Proving:
        // A reboot only waits for the device to answer; a firmware load names the expected version
        // when one is set.
        if (job.JobTask() == DeviceJob::Task::ReBoot)
            return "ReBoot sent, waiting for it to answer again";
        if (expectVersion.empty())
            return "loaded, waiting for it to answer again";
        return "loaded, waiting for it to come back running firmware " + Printable(expectVersion);
    case DeviceJob::Stage::Done: return Printable(job.Result());
    case DeviceJob::Stage::Failed: return "FAILED: " + Printable(job.Reason());
    case DeviceJob::Stage::Stopped: return "stopped";
    }
    return "";
}

const std::vector<std::string>& StatusLabels()
{
    // The labels follow the order of the status fields, and the assertion stops the build if
    // StatusFieldCount moves off the 19 listed here.
    static const std::vector<std::string> labels{
        "Name",          "Door",          "Nonce",      "Relay",           "LED",
        "Button",        "DST",           "DST Start",  "DST End",         "Encryption",
        "Command Port",  "Send Event",    "Event IP",   "Event Port",      "Intrusion Alarm",
        "JP4, 6, 9, 10", "Time",          "Date",       "Energize Time",
    };
    static_assert(StatusFieldCount == 19);
    return labels;
}

std::string AdapterName(const std::vector<NetworkAdapter>& adapters, unsigned index)
{
    const NetworkAdapter* adapter = AdapterOfIndex(adapters, index);
    // When AdapterOfIndex finds no adapter, the bare index stands as its name.
    return adapter ? adapter->name : std::to_string(index);
}

FleetRecords ScanRecords(const std::vector<ScanFinding>& findings,
                         const std::vector<NetworkAdapter>& adapters)
{
    FleetRecords records;
    records.command = "scan";
    records.sheet.columns = RecordFields();
    // The order of these names must match the order of the cells appended to each row below.
    const std::vector<std::string> own{
        "PacketType", "VendorName", "ProductName", "ProductType", "SerialNum",
        "CMDPort",    "DHCP",       "SubnetMask",  "Gateway",     "FirmWareVer",
        "Encryption", FleetField::Adapter,        FleetField::Problems};
    records.sheet.columns.insert(records.sheet.columns.end(), own.begin(), own.end());
    records.sheet.numbers = NumberFields();
    std::vector<FleetRecord> kept;
    for (const ScanFinding& f : findings) {
        const DeviceRecord& d = f.device;
        FleetRecord record;
        record.devName = d.DevName;
        record.ipAddr = d.IPAddr;
        record.macAddr = d.MacAddr;
        // The joined problems go both into the record's reason and into the Problems column.
        const std::string problemText = Joined(f.problems, "; ");
        // Only doubts make a scan record doubtful, so a device outside its adapter's network or
        // cut by a full scan still counts as answered, its problems listed; every scan record
        // counts one try.
        record.result = f.Doubtful() ? FleetResult::Doubtful : FleetResult::Answered;
        record.reason = problemText;
        record.tries = 1;
        std::vector<std::string> row = RecordCells(record);
        const std::vector<std::string> fields{
            d.PacketType, d.VendorName, d.ProductName, d.ProductType, d.SerialNum,
            d.CMDPort,    d.DHCP,       d.SubnetMask,  d.Gateway,     d.FirmWareVer,
            d.Encryption, AdapterName(adapters, d.Adapter), problemText};
        row.insert(row.end(), fields.begin(), fields.end());
        records.sheet.rows.push_back(row);
        kept.push_back(record);
    }
    records.summary = SummaryOf(kept);
    return records;
}

FleetRecords RunRecords(const DeviceRun& run, const std::string& file,
                        const std::vector<bool>& doubtful)
{
    const DeviceJob::Task task = run.Settings().task;
    FleetRecords records;
    records.command = TaskCommand(task);
    records.sheet.columns = RecordFields();
    records.sheet.numbers = NumberFields();
    // Only a status run gets the panel's label columns.
    if (task == DeviceJob::Task::Status)
        records.sheet.columns.insert(records.sheet.columns.end(), StatusLabels().begin(),
                                     StatusLabels().end());
    // A proven load says which version the device came back running.
    const bool proven = (task == DeviceJob::Task::Firmware && !run.Settings().expectVersion.empty()) ||
                        ((task == DeviceJob::Task::Firmware || task == DeviceJob::Task::ReBoot) &&
                         run.Settings().awaitAnswer);
    if (proven)
        records.sheet.columns.push_back(FleetField::FirmWareVer);
    std::vector<FleetRecord> kept;
    // position indexes both the jobs and doubtful; a job past the end of doubtful counts as not
    // doubtful.
    for (std::size_t position = 0; position < run.Jobs().size(); ++position) {
        DeviceJob& job = *run.Jobs()[position];
        std::string jobFile;
        // Every firmware job records the one HEX file; a get-log job records its own log file;
        // other tasks record none.
        if (task == DeviceJob::Task::Firmware)
            jobFile = file;
        else if (task == DeviceJob::Task::GetLog)
            jobFile = job.File();
        FleetRecord record = JobRecord(job, jobFile);
        record.doubtful = position < doubtful.size() && doubtful[position];
        std::vector<std::string> row = RecordCells(record);
        // A done job's status cells fill the label columns; any other job's row is padded with
        // empty cells to the sheet's width, which for a status run ends at the labels.
        if (task == DeviceJob::Task::Status) {
            if (job.CurrentStage() == DeviceJob::Stage::Done)
                row.insert(row.end(), job.Status().begin(), job.Status().end());
            else
                row.resize(records.sheet.columns.size());
        }
        if (proven)
            row.push_back(job.CurrentStage() == DeviceJob::Stage::Done ? job.CameBackRunning()
                                                                       : std::string());
        records.sheet.rows.push_back(row);
        kept.push_back(record);
    }
    records.summary = SummaryOf(kept);
    return records;
}

std::string LogPathIn(const std::string& folder, const DeviceRecord& device)
{
    // MAC "02:52:56:22:10:01" gives folder + "/025256221001.Log", the digits in capitals; "" when
    // the MAC has no 12 digits.
    const std::string digits = MacFileDigits(device.MacAddr);
    if (digits.empty())
        return "";
    return folder + "/" + digits + ".Log";
}

std::string LogNameFault(const DeviceRecord& device)
{
    // Uses the same test as LogPathIn, so a job refused here is exactly one whose log path would
    // be empty.
    if (!MacFileDigits(device.MacAddr).empty())
        return "";
    return "its MAC address " + device.MacAddr + " has no 12 hexadecimal digits to name its log file";
}
