// Protocol errors on the process's own X connections (the capture layer's, the display layer's and the toolkit's): an
// error marks its connection instead of ending the process, so the call it belongs to fails and the program goes on.
// Errors of other connections in the process (libobs's, the web engine's) still reach the handler that was in place
// before. It lives in the lowest layer that opens an X connection, so Xlib's one process-wide handler is set in one
// place.
//
// Not provided: I/O errors (a server that went away still ends the process, as Xlib does).
//
// Threads: any thread.
#pragma once

struct _XDisplay;

namespace x11capture {

// Counts `display` as one of ours and puts the handler on top again when another library replaced it (the one found
// there keeps the other connections' errors). At most eight connections at a time.
void TrapXErrors(_XDisplay* display);
void UntrapXErrors(_XDisplay* display);
// Forgets earlier errors of `display`; XErrorSeen answers whether one arrived since.
void ClearXError(_XDisplay* display);
bool XErrorSeen(_XDisplay* display);

}  // namespace x11capture
