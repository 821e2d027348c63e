#pragma once
// The reading side of the connections clients have open to the server, shut for a stop. PAPPL
// waits at a stop for its jobs in progress, and a job whose client has stopped sending its
// document waits on that client for a minute; once the reads of the connections accepted on the
// process's own listening sockets are shut, those reads end at once. Answers can still be
// written, and connections the process opened itself (a printer's socket) are left alone.
namespace host::printer_app {

// Shuts the reading side of every connection accepted on a listening socket of this process;
// returns how many there were.
int shut_client_reads();

}  // namespace host::printer_app
