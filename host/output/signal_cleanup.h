#pragma once
// Removes registered temporary files when the process is ended by a hang-up, quit, interrupt or
// termination signal, then ends it by that signal as it would have been.
//
// A signal some other part of the program handles itself (printhost's Ctrl-C abandons the job)
// or that the process was started ignoring (nohup) is left alone: the clean-up takes only the
// signals whose action is the default while a file is registered.
namespace host::signal_cleanup {

// Registers a temporary file by name; returns its slot, or -1 when every slot is taken (the file
// is then left to the ordinary clean-up).
int add(const char* path);
// Forgets the file of `slot` (it was renamed into place or removed).
void remove(int slot);

}  // namespace host::signal_cleanup
