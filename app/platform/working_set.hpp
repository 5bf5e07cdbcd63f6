#pragma once

namespace tessaran::platform {

// Gives back the memory that start-up needed and a long-running idle process does not: free heap
// pages, and the pages of program files (code, read-only data) mapped while starting. Pages used
// again later come back from the file cache on first touch. Linux: the heap is trimmed, and
// read-only private file mappings leave this process unless they hold a page copied on a write
// (relocated data, say). Windows: the working set is emptied. Call it while no other thread
// loads libraries.
void releaseStartupMemory();

}  // namespace tessaran::platform
