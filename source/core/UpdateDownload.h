#pragma once
// One file of an update list fetched to its place under update/: through the update proxy, with
// the file call's limits, streamed to a temporary name beside the target and put in place only
// when it is complete. Both update runs use it; each says in its own words what went wrong.

#include <QString>

#include <atomic>
#include <functional>

namespace UpdateDownload {

enum class Outcome {
    Done,
    ProxyRefused,    // the proxy's port is no whole number: nothing can go through it
    CannotWrite,     // the temporary file cannot be opened
    TransferFailed,  // the transfer broke off, was refused or was aborted
    NothingCame,     // an error status or an empty body: nothing is written
    CannotCommit,    // the complete file cannot be put in place
};

struct Result
{
    Outcome outcome = Outcome::Done;
    QString error;  // what the transfer or the file system said, for the log
    bool ok() const { return outcome == Outcome::Done; }
};

// Where an unsynced download is streamed before it is complete; a run sweeps what a killed one
// left. A synced download goes through QSaveFile and its own temporary names.
inline constexpr char16_t PartSuffix[] = u".part~";

struct Options
{
    bool followRedirects = true;
    // Synced to the disk before it takes its place. A sync per file makes a run of many files
    // two to three times slower than the transfer.
    bool syncToDisk = false;
    const std::atomic_bool *abort = nullptr;
    // Bytes so far and the size the server gave (0 when unknown); (0, 0) once the transfer ends.
    std::function<void(qint64 done, qint64 total)> progress;
};

// Fetches url to target, making target's folder when missing. A failure leaves target as it was
// and no temporary file behind; what a killed synced download left beside target goes first.
Result toFile(const QString &url, const QString &target, const Options &options);

}
