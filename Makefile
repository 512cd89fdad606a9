# The two commands: make play (a local call on the demo board) and make test.
JOBS ?= $(shell nproc)

.PHONY: play test deps bench fuzz clean install uninstall deb

deps:
	@scripts/install-deps.sh

play: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGRIMBO_BENCH=OFF >/dev/null
	cmake --build build/release -j $(JOBS) --target grimbo
	build/release/app/grimbo init --demo >/dev/null
	build/release/app/grimbo play

# Every test through ctest, then every fuzz target for a few seconds
# (scripts/fuzz.sh runs them longer), so a fuzz finding never hides a unit result.
test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DGRIMBO_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	scripts/fuzz.sh 3

bench: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release -j $(JOBS)

clean:
	rm -rf build

fuzz: deps
	scripts/fuzz.sh $(or $(SECONDS),60)

# make install [PREFIX=/usr/local] [DESTDIR=...]: a release build installed
# (binary, man page, systemd unit, logrotate rule, README). make uninstall
# removes exactly the files that install listed, under the same DESTDIR.
PREFIX ?= /usr/local
install: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGRIMBO_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build build/release -j $(JOBS) --target grimbo
	DESTDIR="$(DESTDIR)" cmake --install build/release
	@printf '%s' "$(DESTDIR)" >build/release/install_destdir

uninstall:
	DESTDIR="$(or $(DESTDIR),$$(cat build/release/install_destdir 2>/dev/null))" \
	  cmake -DMANIFEST=build/release/install_manifest.txt -P packaging/uninstall.cmake

# make deb: build/deb/grimbo_VERSION_ARCH.deb from a release build.
deb: deps
	cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DGRIMBO_BENCH=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	cmake --build build/deb -j $(JOBS) --target grimbo
	cd build/deb && cpack -G DEB
