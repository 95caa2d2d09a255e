// Letting pending events run from inside a handler.
#pragma once

// Runs every event that is pending now and returns.
void DoEvents();

// Blocks until at least one event has arrived and been handled; never spins.
void WaitForEvents();
