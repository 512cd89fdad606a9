# The two commands: make play (a local call on the demo board) and make test.
JOBS ?= $(shell nproc)

.PHONY: play test deps bench fuzz clean

deps:
	@scripts/install-deps.sh

play: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGRIMBO_BENCH=OFF >/dev/null
	cmake --build build/release -j $(JOBS) --target grimbo
	build/release/app/grimbo play

# Every fuzz target runs a few seconds (scripts/fuzz.sh runs them longer),
# then every test through ctest.
test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DGRIMBO_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	scripts/fuzz.sh 3
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release -j $(JOBS)

clean:
	rm -rf build

fuzz: deps
	scripts/fuzz.sh $(or $(SECONDS),60)
