// The help: the help file beside the program, on standard output or, for a
// start from the desktop, page by page in the window.
#pragma once

// helppager.cpp: for the main block.

void showHelp();
// The help in the window, a page of 24 lines at a time (started from the
// desktop without a file, where standard output is seen by nobody).
void showHelpInWindow();
