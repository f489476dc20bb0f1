#pragma once
// One device's part of a fleet command, worked as the monitor works it: a
// monitor machine of its own opens for the device (asking its whole status
// first), and then the command's button is pressed: Set Date/Time, ReBoot,
// Get Log into the device's log file, or Firmware Load with the checked
// image.  The status command ends with the status.  The job shows the
// machine by keeping what it reports.
//
// A job works its own copy of the device's record, with the key read before
// the run, through a try of its own: its own command channel, whose window
// actions do nothing (a time-out of one job never rescans or empties
// anything another job or the run uses), and its own machine.  A try that
// loses a reply or a connection is followed by a fresh one, up to the
// retries allowed; a ReBoot already sent is never repeated.  Inside a try
// the channel resends what is safe to resend (ResendTicks), and a get-log
// command that brings no connection goes out again.  The job ends
// with the reason of its last try.
//
// Each job's socket shares the device's command port with the other jobs'
// sockets and is connected to its device, so the system hands each socket
// its own device's replies.  Their log connections come through the run's
// one listener on the log port.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/DeviceRecord.h"
#include "monitor/StatusFields.h"

class FirmwareProof;
class LogConnections;

class DeviceJob {
public:
    enum class Task { Status, SetTime, ReBoot, GetLog, Firmware };
    // Proving: a firmware load has gone out whole and the run waits for
    // the device to come back running the version expected.
    enum class Stage { Waiting, AskingStatus, Commanding, Streaming, Proving, Done, Failed, Stopped };

    // A stream (a log arriving, an image going out) that moves no byte for
    // this many 10 ms ticks fails its try; a slow stream that keeps moving
    // goes on as long as it moves.
    static constexpr int SilenceTicks = 1000;
    // The pause before a try after a failed one, to let a device that lost
    // its connection settle.
    static constexpr int RetryPauseTicks = 50;
    static constexpr int DefaultRetries = 2;
    // Inside a try, an unanswered status request, or an unanswered command
    // that is safe to repeat, goes out again after this many ticks, at most
    // MostResends times for one command: a lost datagram costs a resend,
    // not a try.
    static constexpr int ResendTicks = 25;
    static constexpr int MostResends = 6;
    // A firmware chunk that the connection holds back (a retransmission on
    // a lossy link) may wait this long for it before the try fails; the
    // pacing of the chunks stays the monitor's.
    static constexpr int HeldChunkTicks = 500;

    struct Settings {
        bool verbose = false;
        // Tries after the first one.
        int retries = DefaultRetries;
        // The run's listener on the log port.
        LogConnections* logs = nullptr;
        // The checked firmware image, read once, which every load sends.
        std::shared_ptr<const std::string> image;
        // The run's watch for devices back from their loads; none when a
        // load that went out whole is enough.
        FirmwareProof* proof = nullptr;
    };

    // `device` carries its key from the device record file; `file` is the
    // HEX file's name for a firmware load, or the file a log is saved in.
    DeviceJob(const DeviceRecord& device, Task task, std::string file, const Settings& settings);
    ~DeviceJob();
    DeviceJob(const DeviceJob&) = delete;
    DeviceJob& operator=(const DeviceJob&) = delete;

    // Starts the first try.
    void Start();
    // One 10 ms tick: the try's channel and machine, as the main window's
    // timer ticks them, and the stage that follows from what it showed.
    void Tick();
    // Closes a running job at once (the person stopped the run).
    void Stop();
    // Ends a job that has not started as failed with the reason, before
    // anything has gone to its device (a device the run must not work).
    void Refuse(const std::string& reason);
    // Ends a job that seemed done as failed after all (a log whose source
    // turned out doubtful); its log, still under its temporary name, is
    // dropped, and an earlier log of the device stays as it was.
    void FailAfterwards(const std::string& reason);
    // A get-log job that is done gives its log its final name, once no
    // later connection can put it in doubt; it fails instead when another
    // job of the run took that name first.  `taken` holds the names given
    // so far in the run.
    void KeepLog(std::set<std::string>& taken);

    Task JobTask() const { return task_; }
    Stage CurrentStage() const { return stage_; }
    bool Running() const
    {
        return stage_ == Stage::AskingStatus || stage_ == Stage::Commanding ||
               stage_ == Stage::Streaming || stage_ == Stage::Proving;
    }
    const DeviceRecord& Device() const { return device_; }
    // Why the job failed (its last try's reason), or what it did when done.
    const std::string& Reason() const { return reason_; }
    const std::string& Result() const { return result_; }
    // The device's status, once asked.
    const StatusFieldValues& Status() const { return status_; }
    // Tries begun so far (0 before the start).
    int Tries() const { return tries_; }
    // Datagrams sent again inside the tries so far.
    int Resends() const;
    // Get-log commands sent so far, first ones and resent ones: each may
    // bring a log connection from the device.
    int LogsAsked() const;
    // Bytes of record text the device has taken, or of its log received,
    // in the running try or, once ended, in the last one.
    std::int64_t StreamedBytes() const;
    // Bytes saved (get-log) or loaded (firmware) by the job that is done;
    // 0 otherwise.
    std::int64_t Bytes() const { return bytes_; }
    // Seconds from the start to the end (or to now while running).
    double Seconds() const;
    // The file the job wrote (its log once kept), "" when none.
    const std::string& File() const { return written_; }
    // The firmware version a load's device came back running, once proven;
    // "" otherwise.
    const std::string& CameBackRunning() const { return cameBackRunning_; }

private:
    class Try;

    void BeginTry();
    // The try ended: done, or failed and tried again while tries are left.
    void TryEnded();
    void Succeed(const std::string& result);
    void Fail(const std::string& reason);
    // While proving: the verdict on the device, once there is one.
    void FollowProof();
    // A fresh temporary file beside the log's final one, made without
    // following a link and only when no such name exists; "" when none.
    std::string MakeTemporaryLog();
    void RemoveTemporaryLog();

    DeviceRecord device_;
    Task task_;
    std::string file_;
    Settings settings_;
    std::unique_ptr<Try> try_;
    Stage stage_ = Stage::Waiting;
    int tries_ = 0;
    // The resends and the get-log commands of the tries that have ended.
    int resends_ = 0;
    int logsAsked_ = 0;
    int pauseTicks_ = 0;
    // The device's number in the proof, and what its load moved.
    std::size_t proven_ = 0;
    std::string loaded_;
    std::string cameBackRunning_;
    std::int64_t lastBytes_ = 0;
    std::int64_t bytes_ = 0;
    std::string temporary_;
    std::string written_;
    std::string reason_;
    std::string result_;
    StatusFieldValues status_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point ended_;
};
