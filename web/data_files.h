#pragma once
// Start-up's steps that wait for their files in the browser (data_files.cpp),
// as the page's main loop runs them.

// Runs the waiting steps whose files have arrived, in their order, as many
// as fit in one refresh; false once start-up has failed (no step runs after
// a failed one).
bool runArrivedLoadSteps();
// Whether any step has still to run.
bool loadStepsWaiting();
// Whether a step the main menu needs has still to run: no frame is drawn
// and no event handled until then.
bool menuStepsWaiting();
// Whether a press now must wait: a screen it can lead to has a picture (or
// the font) still to come.
bool pressMustWait();
