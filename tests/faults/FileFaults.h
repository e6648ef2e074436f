#pragma once
// Fails one file call of a process as a failing file system would: the nth call, counted from 1
// across every thread, of the calls that open, read, look at (access, stat), write, sync or
// rename a file under one folder. Loaded with LD_PRELOAD into a program and set up by its
// environment, or linked into a test and set up through the functions below.
//
// Environment (read once at load, then removed, so that programs the process starts run clean):
//   BRISVANE_FAULT_DIR     the folder whose files (and sub-folders, not itself) are counted;
//                          relative paths are taken from the working folder, as the system takes them
//   BRISVANE_FAULT_AT      n: the call to fail
//   BRISVANE_FAULT_REPORT  file the failed call is appended to ("<call> <errno> <path>"); a run
//                          that made fewer than n calls writes "passed <calls>" there as it ends
//   BRISVANE_FAULT_CALLS   optional: which calls count, a comma list of open, read, look, write,
//                          sync, rename (all when unset)
//   BRISVANE_FAULT_SKIP    optional: comma list of file-name patterns (fnmatch) not counted, such as
//                          the database pages a sweep of the other files need not go through
//   BRISVANE_FAULT_ERRNO   optional: the error every failed call gives (EACCES, EIO, EMFILE, ...);
//                          unset: EMFILE for an open, EIO for the rest

#ifdef __cplusplus
extern "C" {
#endif

enum FileFaultCalls
{
    FileFaultOpen = 1,
    FileFaultRead = 2,
    FileFaultLook = 4,
    FileFaultWrite = 8,
    FileFaultSync = 16,
    FileFaultRename = 32,
    FileFaultAll = 63
};

// Arms the fault: call n of the kinds in calls on files under folder fails with error (0: the
// usual error of each call). skip: comma list of file-name patterns left out, or null.
// Counting starts again at 0.
void fileFaultsArm(const char *folder, long n, int calls, const char *skip, int error);
// No call fails any more; what was counted and failed stays readable.
void fileFaultsDisarm(void);
// The calls counted since the last arm.
long fileFaultsCalls(void);
// Whether a call was failed since the last arm; its description ("<call> <errno> <path>") is
// copied into text (size bytes, always ended) when text is not null.
int fileFaultsFailed(char *text, unsigned long size);

#ifdef __cplusplus
}
#endif
