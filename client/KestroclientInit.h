// Start-up and close-down of the camera client library's process-wide tables.
#pragma once

// Builds the process-wide tables (parameter names, the two mains-frequency tables, capability tables,
// sensor sizes, JPEG scale tables) and the TFTP node pool. Calls are counted: only the first does any
// work.
void KestroclientInitialize();

// Releases the tables in the reverse order of their building. The node pool, which the pool
// classes keep, stays to the end of the process. Only the call that matches the first start-up
// does any work.
void KestroclientFinalize();

// True while the library's tables are built.
bool KestroclientInitialized();
