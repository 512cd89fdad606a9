// Force-included into every room that does not link Boost's headers: the
// event loop and HTTP belong to net/ and web/, so naming Boost.Asio or
// Beast elsewhere (their headers included) fails the build.
#pragma once
#pragma GCC poison asio beast
