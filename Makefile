# The two commands: make play (a local call on the demo board) and make test.
JOBS ?= $(shell nproc)

.PHONY: play test deps bench fuzz clean

deps:
	@scripts/install-deps.sh

play: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGRIMBO_BENCH=OFF >/dev/null
	cmake --build build/release -j $(JOBS) --target grimbo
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
