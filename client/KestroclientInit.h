// Start-up and close-down of the camera client library's process-wide tables.
#pragma once

// Builds the process-wide tables (capability tables, sensor sizes, JPEG scale tables) and the TFTP
// node pool. Calls are counted: only the first does any work.
void KestroclientInitialize();

// Releases what KestroclientInitialize built, node pool first, then the tables in reverse order.
// Only the call that matches the first start-up does any work.
void KestroclientFinalize();

// True while the library's tables are built.
bool KestroclientInitialized();
