// WholeSharedMemoryPages: SQLite's shared memory file (USERS.DB-shm) grown
// in whole pages. SQLite grows it by writing the last byte of each new
// 4 KiB page and then stores into the pages through a memory map. On a file
// system of 1 KiB blocks that write allocates one block of the page's four,
// and on a full disk a store into another is a SIGBUS that kills the node
// instead of an error. With this, the write first allocates the whole page,
// so a full disk is that write's error: SQLite reports it, the node refuses
// with one line.
#pragma once

namespace grimbo {

/// Puts the whole-page write in SQLite's unix VFS, once per process, before
/// the first connection is opened.
void WholeSharedMemoryPages();

}  // namespace grimbo
