// Writes that fail are errors the program tells, never signals that end it: a file that reaches the
// process's size limit (ulimit -f) fails with EFBIG instead of raising SIGXFSZ, and a write to a pipe or socket
// whose reader went away fails with EPIPE instead of raising SIGPIPE. Child processes started through
// platform/process get the default dispositions back.
#pragma once

namespace corv {

// Sets SIGXFSZ and SIGPIPE to be ignored for the whole process. Every program calls it before it starts a
// thread or opens a file.
void KeepWriteSignalsFromEndingTheProgram();

}  // namespace corv
