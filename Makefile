# make run   - build the editor and start it (make run ARGS="file")
# make test  - build with sanitizers and run every test
# make bench - build optimised and run the benchmarks
# make install [PREFIX=/usr/local] [DESTDIR=/stage] - build optimised and
#              install the binary, the help file, the example start-up
#              file and the manual page under PREFIX
# make fuzz  - build the fuzz targets with clang and run each for a while
#              (make fuzz FUZZ_SECONDS=600)
# make soak  - drive the sanitizer build with random keys for a while
#              (make soak SOAK_SECONDS=3600); a failing run's keys are kept
#              in build/soak/

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 300

.PHONY: all run test bench install fuzz soak clean

all:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
	cmake --build build --target orvane

run: all
	./build/orvane $(ARGS)

test:
	cmake -S . -B build/test-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF
	cmake --build build/test-san -j $(JOBS)
	cd build/test-san && ctest --output-on-failure -j $(JOBS) --timeout 300

bench:
	cmake -S . -B build/bench-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=ON
	cmake --build build/bench-rel -j $(JOBS)
	@for b in build/bench-rel/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

fuzz:
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS)

soak:
	cmake -S . -B build/test-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF
	cmake --build build/test-san -j $(JOBS) --target orvane orvane_soak
	mkdir -p build/soak
	build/test-san/tests/orvane_soak --seconds $(SOAK_SECONDS) --keep build/soak

# The prefix is built in (the help file's place), so it is configured here.
install:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build build --target orvane
	DESTDIR="$(DESTDIR)" cmake --install build

clean:
	rm -rf build
