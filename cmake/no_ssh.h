// Force-included into every room that does not name grimbo_libssh: only net/ speaks
// SSH, so naming libssh elsewhere (its header included) fails the build.
#pragma once
#pragma GCC poison ssh_session ssh_channel ssh_bind ssh_key ssh_message ssh_new ssh_init
