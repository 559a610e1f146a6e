#pragma once
// Takes the program's windows down between test cases: the main windows first
// (deleting a window deletes what it holds), then splash screens and loose
// viewers; then the shared state and window references start afresh.

void deleteProgramWindows();
