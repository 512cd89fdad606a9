// Force-included into every room but board/: the user base is SQLite's only
// user, so calling SQLite elsewhere (its header included) fails the build.
// The handle type stays unpoisoned: board/user_base.h holds a pointer to it.
#pragma once
#pragma GCC poison sqlite3_open sqlite3_open_v2 sqlite3_close sqlite3_close_v2 sqlite3_exec
#pragma GCC poison sqlite3_prepare_v2 sqlite3_step sqlite3_stmt
