#pragma once
// Start-up's steps that wait for their files in the browser (data_files.cpp),
// as the page's main loop runs them.

// Runs the waiting steps whose files have arrived, in their order; false
// once start-up has failed (no step runs after a failed one).
bool runArrivedLoadSteps();
// Whether some step still waits for its files.
bool loadStepsWaiting();
