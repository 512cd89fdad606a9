// Force-included into the module rooms and host/: the modules reach the user
// base only through HostServices, so naming SQLite there fails the build.
#pragma once
#pragma GCC poison sqlite3 sqlite3_stmt sqlite3_open sqlite3_open_v2 sqlite3_exec
